/*
 * Exercises the conversion of values between Python and QVariant in both directions, with one
 * embedded interpreter and one module shared by the test slots. initTestCase registers extra types
 * and only then starts Python; after that, rows supply Python expressions or QVariants, which are
 * passed through m_module and checked on the other side. Later tests cover object identity, the
 * limits on size, depth and memory, and the pause callback that runs during long conversions. A
 * conversion that is refused gives an invalid QVariant and an error text in the form of a Python
 * exception.
 */
#include "PythonTestSupport.h"
#include "python/Conversion.h"
#include "python/GilLock.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "python/ScriptingRegistry.h"

#include "RecordingLogger.h"
#include "logging/LogManager.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/QStringMap.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"
#include "util/ValueTypes.h"
#include <QColor>
#include <QDateTime>
#include <QPointF>

#include <QtTest>

#include <limits>
#include <stdexcept>

// A value type of some subsystem, known to the foundation only through the registry.
struct Extent
{
    int width = 0;
    int height = 0;
};
Q_DECLARE_METATYPE(Extent)

// A value whose conversion runs out of memory.
struct Exhausting
{
};
Q_DECLARE_METATYPE(Exhausting)

class Gadget : public QObject
{
    Q_OBJECT
};

namespace {

} // namespace

class TestPythonConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fromPython_data();
    void fromPython();
    void toPython_data();
    void toPython();
    void foundationValuesComeBack_data();
    void foundationValuesComeBack();
    void dictRoundTripKeepsValues();
    void callableKeepsItsIdentity();
    void qobjectComesBackAsThePointer();
    void unknownTypeWarnsOncePerTypeName();
    void conversionStopsAtItsBudget_data();
    void conversionStopsAtItsBudget();
    void longListsPauseOnTheWay();
    void registeredTypesConvertBothWays();
    void registrationAfterStartIsRefused();

private:
    // Namespace that the slots share: a name set by one test is still there in the next unless it
    // is deleted. It is created after Python starts and released before Python shuts down.
    python::Module m_module;
};

namespace {

// The foundation's own value types, with the Python form each takes.
void addFoundationValueRows()
{
    QVariantMapMap mapMap;
    mapMap.insert("outer", {{"inner", 1}});
    // Order and repeated keys survive: 'b' appears twice, so the Python form is a list of pairs,
    // since a dict would keep only the value '3' for it.
    QTest::newRow("StringMap") << QVariant::fromValue(
                                      StringMap({{"b", "1"}, {"a", "2"}, {"b", "3"}}))
                               << "value == [('b', '1'), ('a', '2'), ('b', '3')]";
    QTest::newRow("ChoiceValue") << QVariant::fromValue(ChoiceValue({"x", "y"}, "y"))
                                 << "value == (['x', 'y'], 'y')";
    QTest::newRow("Table") << QVariant::fromValue(type::Table({{"a", "b"}, {}, {"c"}}))
                           << "value == [['a', 'b'], [], ['c']]";
    // Backslashes are escaped twice, once for C++ and once for the Python source, so both sides
    // mean C:\render\out.
    QTest::newRow("Path") << QVariant::fromValue(type::Path("C:\\render\\out", false))
                          << "value == 'C:\\\\render\\\\out'";
    QTest::newRow("QVariantMapMap")
        << QVariant::fromValue(mapMap) << "value == {'outer': {'inner': 1}}";
    QTest::newRow("QStringMap") << QVariant::fromValue(QStringMap({{"k", "v"}}))
                                << "value == {'k': 'v'}";
}

} // namespace

void TestPythonConversion::initTestCase()
{
    util::registerValueTypes(); // equality of the foundation's value types
    // Binders and converters have to be registered before PythonEnvironment::start(); a later
    // addBinder throws std::logic_error.
    python::ScriptingRegistry& registry = python::ScriptingRegistry::instance();
    registry.addBinder("Extent", [](python::py::module_& tsm) {
        python::py::class_<Extent>(tsm, "Extent")
            .def(python::py::init([](int width, int height) {
                return Extent{width, height};
            }))
            .def_readwrite("width", &Extent::width)
            .def_readwrite("height", &Extent::height);
    });
    registry.addValueType<Extent>(
        [](const QVariant& value) { return python::py::cast(value.value<Extent>()); },
        [](python::py::handle object, QVariant& value) {
            // The type is tested first because pybind11's cast throws on an object of another
            // type, while a plain false just declines it.
            if (!python::py::isinstance<Extent>(object))
                return false;
            value = QVariant::fromValue(object.cast<Extent>());
            return true;
        });
    registry.addBinder("Exhausting", [](python::py::module_& tsm) {
        python::py::class_<Exhausting>(tsm, "Exhausting").def(python::py::init<>());
    });
    registry.addValueType<Exhausting>([](const QVariant&) { return python::py::none(); },
                                      [](python::py::handle object, QVariant&) -> bool {
                                          if (!python::py::isinstance<Exhausting>(object))
                                              return false;
                                          // Simulates a failed allocation in the middle of a
                                          // conversion without using up real memory; the
                                          // allocation failure row expects it to end as an
                                          // ordinary ValueError.
                                          throw std::bad_alloc();
                                      });
    registry.addQObjectPointer<Gadget>();

    python::PythonEnvironment::start();
    m_module = python::Module::create();
    // Puts the names into the module that the rows below use in their Python text, such as
    // collections, QtCore and Extent; a failed import stops the run here.
    QVERIFY(m_module.exec("import collections\n"
                          "from PythonQt import QtCore, QtGui\n"
                          "from PythonQt.tsm import Exhausting, Extent"));
}

void TestPythonConversion::cleanupTestCase()
{
    // An empty Module replaces the old one while Python is still running; as a member it would
    // otherwise outlive the interpreter it refers to.
    m_module = python::Module();
    python::PythonEnvironment::shutdown();
}

void TestPythonConversion::fromPython_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected"); // invalid: only the type is checked

    // Type id of a wrapped Python object, the result for values that get no Qt form here: integers
    // beyond 64 bits, callables, sets and a QPoint.
    const int object = qMetaTypeId<python::Object>();
    const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5));

    QTest::newRow("None") << "None" << int(QMetaType::UnknownType) << QVariant();
    // In Python bool is a subclass of int, so True must not be taken for the integer 1.
    QTest::newRow("True") << "True" << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("0 is not False") << "0" << int(QMetaType::Int) << QVariant(0);
    QTest::newRow("2**31-1") << "2**31 - 1" << int(QMetaType::Int)
                             << QVariant(std::numeric_limits<int>::max());
    QTest::newRow("-2**31") << "-2**31" << int(QMetaType::Int)
                            << QVariant(std::numeric_limits<int>::min());
    QTest::newRow("2**31") << "2**31" << int(QMetaType::LongLong)
                           << QVariant(qlonglong(2147483648LL));
    QTest::newRow("2**40") << "2**40" << int(QMetaType::LongLong) << QVariant(qlonglong(1LL << 40));
    QTest::newRow("-2**63") << "-2**63" << int(QMetaType::LongLong)
                            << QVariant(std::numeric_limits<qlonglong>::min());
    // One past the LongLong maximum of 2**63 - 1; the number stays a Python object rather than
    // being wrapped round or turned into a double.
    QTest::newRow("2**63") << "2**63" << object << QVariant();
    QTest::newRow("2**70") << "2**70" << object << QVariant();
    QTest::newRow("1.0") << "1.0" << int(QMetaType::Double) << QVariant(1.0);
    QTest::newRow("text") << QString::fromUtf8("'Grüße ☃ 😀'") << int(QMetaType::QString)
                          << QVariant(QString::fromUtf8("Grüße ☃ 😀"));
    // A Python text may hold half a surrogate pair, which has no valid UTF-8 encoding. QString
    // stores UTF-16 units, so 0xD800 must arrive unchanged.
    QTest::newRow("lone surrogate")
        << "'a\\ud800'" << int(QMetaType::QString) << QVariant(QString("a") + QChar(0xD800));
    QTest::newRow("bytes") << "b'\\x00\\xff'" << int(QMetaType::QByteArray)
                           << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("bytearray") << "bytearray(b'ab')" << int(QMetaType::QByteArray)
                               << QVariant(QByteArray("ab"));
    QTest::newRow("tuple") << "(1, 'a')" << int(QMetaType::QVariantList)
                           << QVariant(QVariantList{1, "a"});
    QTest::newRow("nested") << "{'a': [1, True, None]}" << int(QMetaType::QVariantMap)
                            << QVariant(QVariantMap{{"a", QVariantList{1, true, QVariant()}}});
    QTest::newRow("map of maps, non-text key")
        << "{1: {'x': 2.5}}" << int(QMetaType::QVariantMap)
        << QVariant(QVariantMap{{"1", QVariantMap{{"x", 2.5}}}});
    // Keys that are not text take their str() form. For a tuple that shows the repr of its
    // elements, so the newline in 'a\n' appears as a backslash and an n; 10**30 gives its 31
    // digits.
    QTest::newRow("keys that are no texts")
        << "{(1, 'a\\n', b'x', None, 2.5, True): 1, frozenset({3}): 2, (): 3, 10**30: 4}"
        << int(QMetaType::QVariantMap)
        << QVariant(QVariantMap{{"(1, 'a\\n', b'x', None, 2.5, True)", 1},
                                {"frozenset({3})", 2},
                                {"()", 3},
                                {"1000000000000000000000000000000", 4}});
    QTest::newRow("key of its own str()")
        << "{type('Key', (), {'__str__': lambda self: 'own'})(): 1}" << int(QMetaType::QVariantMap)
        << QVariant(QVariantMap{{"own", 1}});
    QTest::newRow("dict subclass") << "collections.OrderedDict(b=1)" << int(QMetaType::QVariantMap)
                                   << QVariant(QVariantMap{{"b", 1}});
    QTest::newRow("QDateTime")
        << "QtCore.QDateTime(QtCore.QDate(2020, 1, 2), QtCore.QTime(3, 4, 5))"
        << int(QMetaType::QDateTime) << QVariant(when);
    QTest::newRow("QDate") << "QtCore.QDate(2020, 1, 2)" << int(QMetaType::QDate)
                           << QVariant(QDate(2020, 1, 2));
    QTest::newRow("QTime") << "QtCore.QTime(3, 4, 5)" << int(QMetaType::QTime)
                           << QVariant(QTime(3, 4, 5));
    QTest::newRow("QColor") << "QtGui.QColor(1, 2, 3)" << int(QMetaType::QColor)
                            << QVariant(QColor(1, 2, 3));
    QTest::newRow("callable") << "len" << object << QVariant();
    QTest::newRow("set") << "{1, 2}" << object << QVariant();
    QTest::newRow("other PySide value") << "QtCore.QPoint(1, 2)" << object << QVariant();
    // A list holding itself must not recurse forever.
    QTest::newRow("self-containing list")
        << "(lambda l: (l.append(l), l)[1])([])" << int(QMetaType::QVariantList) << QVariant();
}

void TestPythonConversion::fromPython()
{
    QFETCH(QString, expression);
    QFETCH(int, type);
    QFETCH(QVariant, expected);

    QVERIFY(m_module.exec("value = " + expression));
    const QVariant value = m_module.variable("value");
    // The type is compared by itself because QVariant equality accepts, for example, an int and a
    // long long of the same value.
    QCOMPARE(value.userType(), type);
    if (expected.isValid())
        QCOMPARE(value, expected);
}

void TestPythonConversion::toPython_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("check");

    QTest::newRow("invalid") << QVariant() << "value is None";
    QTest::newRow("bool") << QVariant(true) << "value is True";
    QTest::newRow("int") << QVariant(-5) << "type(value) is int and value == -5";
    // 4000000000 is above the int maximum, so a detour through a signed 32-bit value would come
    // out as -294967296.
    QTest::newRow("uint") << QVariant(4000000000u) << "type(value) is int and value == 4000000000";
    QTest::newRow("longlong") << QVariant(qlonglong(1LL << 40)) << "value == 2**40";
    QTest::newRow("ulonglong") << QVariant(std::numeric_limits<qulonglong>::max())
                               << "value == 2**64 - 1";
    QTest::newRow("double") << QVariant(1.0) << "type(value) is float and value == 1.0";
    QTest::newRow("float") << QVariant(0.5f) << "type(value) is float and value == 0.5";
    QTest::newRow("null string") << QVariant(QString()) << "value == ''";
    // Python counts code points: five letters, a space and the emoji make 7, while the QString
    // holds 8 UTF-16 units. A surrogate pair left unjoined would give 8.
    QTest::newRow("text") << QVariant(QString::fromUtf8("Grüße 😀"))
                          << QString::fromUtf8("value == 'Grüße 😀' and len(value) == 7");
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff", 2)) << "value == b'\\x00\\xff'";
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << "value == ['a', 'b']";
    QTest::newRow("list") << QVariant(QVariantList{1, "x", QVariantList{QVariant()}})
                          << "value == [1, 'x', [None]]";
    QTest::newRow("map") << QVariant(QVariantMap{{"a", QVariantMap{{"b", true}}}})
                         << "value == {'a': {'b': True}}";
    QTest::newRow("hash") << QVariant(QVariantHash{{"k", 2}}) << "value == {'k': 2}";
    QTest::newRow("QDateTime") << QVariant(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)))
                               << "value == QtCore.QDateTime(QtCore.QDate(2021, 5, 6), "
                                  "QtCore.QTime(7, 8, 9)) and value.addDays(7).date().day() == 13";
    QTest::newRow("QDate") << QVariant(QDate(2021, 5, 6)) << "value == QtCore.QDate(2021, 5, 6)";
    QTest::newRow("QTime") << QVariant(QTime(7, 8, 9)) << "value == QtCore.QTime(7, 8, 9)";
    QTest::newRow("QColor") << QVariant(QColor(10, 20, 30)) << "value == QtGui.QColor(10, 20, 30)";
    addFoundationValueRows();
}

// A foundation value given to Python comes back as the same value of its own type.
void TestPythonConversion::foundationValuesComeBack_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("check");
    addFoundationValueRows();
}

void TestPythonConversion::foundationValuesComeBack()
{
    QFETCH(QVariant, value);
    m_module.setVariable("value", value);
    const python::Object object = m_module.object("value");
    // The call below works on a bare handle, not through m_module, so the test itself enters the
    // interpreter and checks that it got in.
    python::InterpreterUse use;
    QVERIFY(use);
    // The type id tells the converter what to build: in Python a Table is just a list of lists,
    // which without it would read as a QVariantList.
    const QVariant back = python::fromPython(python::py::handle(object.ptr()), value.userType());
    QCOMPARE(back.userType(), value.userType());
    QCOMPARE(back, value);
}

void TestPythonConversion::toPython()
{
    QFETCH(QVariant, value);
    QFETCH(QString, check);

    m_module.setVariable("value", value);
    CapturedOutput output;
    QVERIFY2(m_module.exec("assert " + check), qPrintable(output.err()));
}

void TestPythonConversion::dictRoundTripKeepsValues()
{
    QVERIFY(m_module.exec("job = {'id': 7, 'name': 'shot', 'frames': (1, 2), 3: None,\n"
                          "       'env': {'A': 'b'}, 'ratio': 0.5, 'big': 2**40}"));
    m_module.setVariable("back", m_module.variable("job"));
    // The trip through QVariant is not exact: the tuple (1, 2) returns as a list and the key 3 as
    // the text '3'. The expected dict is changed in just those two places.
    QVERIFY(m_module.exec("expected = dict(job, frames=[1, 2])\n"
                          "del expected[3]\n"
                          "expected['3'] = None\n"
                          "assert back == expected, back"));
}

void TestPythonConversion::callableKeepsItsIdentity()
{
    QVERIFY(m_module.exec("def bump(x):\n    return x + 1\n"
                          "definition = {'on_change': bump, 'values': [bump]}"));
    const QVariantMap definition = m_module.map("definition");
    const python::Object callback = definition.value("on_change").value<python::Object>();
    QVERIFY(!callback.isNull());
    QCOMPARE(python::call(callback, {41}).value, QVariant(42));

    m_module.setVariable("again", definition.value("values"));
    QVERIFY(m_module.exec("assert again[0] is bump"));

    // Copies of the QVariant share the object.
    QVariant copy = definition.value("on_change");
    QCOMPARE(copy, definition.value("on_change"));
    QCOMPARE(python::Object::fromVariant(copy), callback);
}

void TestPythonConversion::qobjectComesBackAsThePointer()
{
    Gadget gadget;
    gadget.setObjectName("gadget");
    m_module.setVariable("gadget", QVariant::fromValue(&gadget));
    QVERIFY(m_module.exec("assert isinstance(gadget, QtCore.QObject)\n"
                          "assert gadget.objectName() == 'gadget'\n"
                          "gadget.setObjectName('renamed')"));
    // The rename was made in Python, so seeing it here proves that Python worked on this object
    // and not on a copy.
    QCOMPARE(gadget.objectName(), QStringLiteral("renamed"));
    const QVariant back = m_module.variable("gadget");
    // The way back yields the general QObject* type, not Gadget*, with the same address.
    QCOMPARE(back.userType(), int(QMetaType::QObjectStar));
    QCOMPARE(back.value<QObject*>(), &gadget);
}

void TestPythonConversion::unknownTypeWarnsOncePerTypeName()
{
    auto warnings = std::make_shared<RecordingLogger>();
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, warnings);
    m_module.setVariable("first", QVariant(QPointF(1, 2)));
    m_module.setVariable("second", QVariant(QPointF(3, 4)));

    // Two QPointF values give one message. This needs QPointF to be new to the converter: an
    // earlier test that passed one would already have used up the warning.
    QCOMPARE(warnings->messages(), QStringList({"No Python conversion for QPointF"}));
    QVERIFY(m_module.exec("assert first is None and second is None"));
}

// A structure whose lists share their children is small in Python but converted once per path;
// past the budget every reader gets an error instead of a growing value. A job of a million
// frames with its agenda is well within it.
void TestPythonConversion::conversionStopsAtItsBudget_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("fits");
    // A refusal that comes before anything is built: the process's peak memory while it
    // converts stays under this many MiB more than before (0: not measured).
    QTest::addColumn<int>("peakMiB");

    // Each round puts the same list in twice, so %1 rounds make 2^%1 paths to the leaf from only a
    // few lists: 16 paths for 4 rounds, about 10^12 for 40.
    const QString shared = QStringLiteral("level = ['leaf']\n"
                                          "for _ in range(%1):\n"
                                          "    level = [level, level]\n"
                                          "value = {'name': 'shot', 'data': level}\n");
    QTest::newRow("shared lists 4 deep") << shared.arg(4) << true << 0;
    QTest::newRow("shared lists 40 deep") << shared.arg(40) << false << 0;
    QTest::newRow("a million agenda items")
        << "value = {'range': '1-1000000', 'package': {'range': '1-1000000'},\n"
           "         'agenda': [str(f) for f in range(1, 1000001)]}"
        << true << 0;
    // 32 << 20 is 33554432 characters, which take two bytes each in a QString: 64 MiB, still
    // accepted.
    QTest::newRow("64 MiB of text") << "value = ['x' * (32 << 20)]" << true << 0;
    // 320 texts, but 640 MiB of them once converted.
    QTest::newRow("shared texts past the bound")
        << "text = 'x' * (1 << 20)\nrow = [text] * 8\nvalue = [row] * 40" << false << 0;
    // Keys are text in Qt: a tuple of one text many times is small in Python (and in a
    // pickle) but its str() is not.
    const QString tupleKey = QStringLiteral("text = 'x' * (1 << 20)\n"
                                            "value = {'name': 'job', tuple([text] * %1): 1}");
    // The tuple holds 700 references to one text of 2^20 characters, but its str() would need
    // about 1400 MiB as UTF-16. The peak limit of 64 MiB shows that the refusal comes before that
    // text is built.
    QTest::newRow("tuple key past the bound") << tupleKey.arg(700) << false << 64;
    // 2100 * 2^20 characters exceed 2^31, so a length added up in 32 bits would overflow and could
    // look small enough.
    QTest::newRow("tuple key past 2 GiB") << tupleKey.arg(2100) << false << 64;
    QTest::newRow("tuple key within the bound") << tupleKey.arg(40) << true << 0;
    // Nineteen doublings give 2^19 paths to a text of 1024 characters, 2^29 characters in all,
    // from twenty small tuples.
    QTest::newRow("tuple key, shared tuples")
        << "key = ('x' * 1024,)\nfor _ in range(19):\n    key = (key, key)\n"
           "value = {key: 1}"
        << false << 64;
    QTest::newRow("text key past the bound")
        << "value = {'name': 'job', 'x' * (260 << 20): 1}" << false << 64;
    // The text is as long as in the row above but sits inside a frozenset, so measuring only texts
    // and tuples would miss it.
    QTest::newRow("frozenset key past the bound")
        << "value = {frozenset({'x' * (260 << 20)}): 1}" << false << 64;
    // Tiny in size, refused for its depth alone, and with a message of its own.
    QTest::newRow("key nested too deeply")
        << "key = ()\nfor _ in range(200):\n    key = (key,)\nvalue = {key: 1}" << false << 0;
    // A conversion that runs out of memory reads as a value too large.
    QTest::newRow("allocation failure")
        << "value = {'name': 'job', 'data': [Exhausting()]}" << false << 0;
}

namespace {

// Kilobytes of a field of /proc/self/status; -1 when the system does not say.
qint64 statusKiB(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as 'VmHWM:  5120 kB' is cut after the colon, trimmed and split at the space,
    // giving 5120. The file is read in one go because /proc files report a size of zero.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The process's peak resident size starts again from its current size.
bool resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    // The write is buffered and reaches the kernel when the file is closed on return, so the reset
    // is done before the caller reads the peak.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

void TestPythonConversion::conversionStopsAtItsBudget()
{
    QFETCH(QString, script);
    QFETCH(bool, fits);
    QFETCH(int, peakMiB);
    QVERIFY(m_module.exec(script));

    QString error;
    const python::Object object = m_module.object("value");
    // The reset has to come before the VmHWM reading, and && keeps that order; rows with peakMiB 0
    // leave the process's counters alone.
    const bool measured = peakMiB > 0 && resetPeakMemory() && statusKiB("VmHWM") > 0;
    // Taken after the script has run, so the texts it built are not counted as growth.
    const qint64 before = measured ? statusKiB("VmRSS") : 0;
    const QVariant value = object.toVariant(&error);
    if (measured) {
        // Both fields are in KiB and >> 10 makes whole MiB: a growth of 65536 KiB gives 64, which
        // fails a limit of 64.
        const qint64 grownMiB = (statusKiB("VmHWM") - before) >> 10;
        QVERIFY2(grownMiB < peakMiB, qPrintable(QString("peak +%1 MiB").arg(grownMiB)));
    } else if (peakMiB > 0) {
        qWarning("the peak memory of the process cannot be measured here");
    }
    QCOMPARE(value.isValid(), fits);
    if (fits) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else if (QByteArray(QTest::currentDataTag()) == "key nested too deeply") {
        QVERIFY2(error.startsWith("ValueError: dict key nested too deeply"), qPrintable(error));
    } else {
        QVERIFY2(error.startsWith("ValueError: value too large to convert"), qPrintable(error));
    }

    // A module variable reads as empty and says why on Python's stderr; a call's value fails.
    CapturedOutput output;
    QCOMPARE(m_module.variable("value").isValid(), fits);
    // Words 1 to 4 skip the leading 'ValueError:', so the search is for 'value too large to' or
    // 'dict key nested too'. For a row that fits, 'value too large' must be absent.
    const QString said = fits ? QStringLiteral("value too large") : error.section(' ', 1, 4);
    QCOMPARE(output.err().contains(said), !fits);
    QVERIFY(m_module.exec("def give():\n    return value"));
    QCOMPARE(python::call(m_module.object("give")).ok, fits);
    QVERIFY(m_module.exec("del value, give"));
}

// A long list converted either way lets a long operation's window answer on the way, and a
// list changed during a pause is refused instead of read past its end.
void TestPythonConversion::longListsPauseOnTheWay()
{
    QVERIFY(m_module.exec("value = list(range(2000000))\n"));
    int pauses = 0;
    python::setConversionPause([&pauses] { ++pauses; });
    const QVariant value = m_module.variable("value");
    // Snapshot of the counter, so the pauses of the second conversion can be told apart from those
    // of the first.
    const int fromPythonPauses = pauses;
    m_module.setVariable("back", value);
    const int toPythonPauses = pauses - fromPythonPauses;
    QVERIFY(m_module.exec("assert back == value\n"
                          "del back\n"));
    QVERIFY2(fromPythonPauses > 0 && toPythonPauses > 0,
             qPrintable(QString("%1 pauses from Python, %2 to Python")
                            .arg(fromPythonPauses)
                            .arg(toPythonPauses)));
    QCOMPARE(value.toList().size(), 2000000);

    // The pause empties the list being converted.
    bool emptied = false;
    // The callback runs Python code in the middle of a conversion. The flag makes it empty the
    // list once; del value[:] changes the same list object that is being read.
    python::setConversionPause([this, &emptied] {
        if (!emptied)
            emptied = m_module.exec("del value[:]\n");
    });
    QString error;
    const QVariant cut = m_module.object("value").toVariant(&error);
    // Removed before the checks, because the callback refers to locals of this test and a failed
    // check returns at once.
    python::setConversionPause({});
    QVERIFY(emptied);
    // The part already read is discarded: the caller gets an invalid value and an IndexError, not
    // a shortened list.
    QVERIFY(!cut.isValid());
    QVERIFY2(error.startsWith("IndexError"), qPrintable(error));
    QVERIFY(m_module.exec("del value"));
}

void TestPythonConversion::registeredTypesConvertBothWays()
{
    QVERIFY(m_module.exec("made = Extent(4, 3)"));
    const QVariant made = m_module.variable("made");
    QCOMPARE(made.userType(), qMetaTypeId<Extent>());
    QCOMPARE(made.value<Extent>().width, 4);
    QCOMPARE(made.value<Extent>().height, 3);

    m_module.setVariable("given", QVariant::fromValue(Extent{16, 9}));
    QVERIFY(m_module.exec("import PythonQt.tsm\n"
                          "assert isinstance(given, PythonQt.tsm.Extent)\n"
                          "assert (given.width, given.height) == (16, 9)"));
}

void TestPythonConversion::registrationAfterStartIsRefused()
{
    // initTestCase has already started Python, so this call is too late even when the test is run
    // alone.
    QVERIFY_EXCEPTION_THROWN(
        python::ScriptingRegistry::instance().addBinder("late", [](python::py::module_&) {}),
        std::logic_error);
}

QTEST_MAIN(TestPythonConversion)
#include "tst_pythonconversion.moc"
