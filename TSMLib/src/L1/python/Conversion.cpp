#include "Conversion.h"

#include "logging/LogManager.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/QStringMap.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include "GilLock.h"
#include "QtBridge.h"
#include "ScriptingRegistry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace python {

namespace {

// Deeper structures (or self-containing ones) stay Python objects instead of recursing forever.
constexpr int kMaxConversionDepth = 100;

struct Pause
{
    std::function<void()> run;
    QThread* thread = nullptr;
    QElapsedTimer since;
    int items = 0;
    bool running = false;
};

Pause& pause()
{
    static Pause instance;
    return instance;
}

// One more list item converted: now and then the pause runs, on its own thread only.
void pausePoint()
{
    Pause& current = pause();
    if (!current.run || ++current.items < 1024)
        return;
    current.items = 0;
    if (current.running || current.thread != QThread::currentThread() ||
        current.since.elapsed() < 10)
        return;
    current.running = true;
    const auto done = qScopeGuard([&current] {
        current.running = false;
        current.since.start();
    });
    // A copy: the pause may replace itself.
    const std::function<void()> run = current.run;
    run();
}

// Memory one conversion may build, estimated as it goes. A list that shares its children (a
// pickle's memo does that) counts once per path, as every reader that walks it meets it: 40
// levels of a few hundred bytes are 2^40 values.
struct Budget
{
    qint64 bytes = kMaxConvertedBytes;
    // Containers met again cost their size again but are not built again: a copy of the
    // first conversion shares its data. Only those worth a look-up, by object and depth (the
    // depth bound cuts them differently).
    // Each keeps its object: a pause may let code drop it, and another take its address.
    struct Converted
    {
        QVariant value;
        qint64 cost = 0;
        py::object kept;
    };
    QHash<QPair<PyObject*, int>, Converted> converted;

    void spend(qint64 estimate)
    {
        bytes -= estimate;
        if (bytes < 0) {
            PyErr_Format(PyExc_ValueError,
                         "value too large to convert (more than %lld MiB once converted)",
                         static_cast<long long>(kMaxConvertedBytes >> 20));
            throw py::error_already_set();
        }
    }
};

// Memory that ran out while converting is the same refusal as a value past the budget: the
// caller gets a Python error, never an exception that ends the program.
[[noreturn]] void raiseOutOfMemory()
{
    PyErr_SetString(PyExc_ValueError, "value too large to convert (out of memory)");
    throw py::error_already_set();
}

// What a QString can hold, in UTF-16 units.
constexpr qint64 kMaxTextUnits = (std::numeric_limits<int>::max() - 64) / 2;

// UTF-16 units of a Python text: characters past the first plane take two.
qint64 textUnits(PyObject* text)
{
    return qint64(PyUnicode_GetLength(text)) *
           (PyUnicode_KIND(text) == PyUnicode_4BYTE_KIND ? 2 : 1);
}

// Rough sizes of what Qt builds, allocator overhead included: a value's QVariant and its
// place in a list or map, and the header of a text, byte array or container.
constexpr qint64 kValueBytes = 64;
constexpr qint64 kHeaderBytes = 32;
constexpr qint64 kKeptContainerBytes = 4096;

py::object objectOrNone(PyObject* object)
{
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

void warnNoConversion(const QVariant& value)
{
    // Once per type name; the lock of the interpreter guards the set.
    static QSet<QByteArray> warned;
    const QByteArray name = value.typeName() ? QByteArray(value.typeName()) : QByteArray("?");
    if (warned.contains(name))
        return;
    warned.insert(name);
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("No Python conversion for %1").arg(QString::fromLatin1(name)),
        QStringLiteral(__FILE__), __LINE__);
}

py::list toPythonList(const QVariantList& values)
{
    py::list list(values.size());
    for (int i = 0; i < values.size(); ++i) {
        list[static_cast<size_t>(i)] = toPython(values.at(i));
        pausePoint();
    }
    return list;
}

template<typename Map> py::dict toPythonDict(const Map& map)
{
    py::dict dict;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        dict[toPythonString(it.key())] = toPython(it.value());
    return dict;
}

// The foundation's own value types: StringMap as (key, value) tuples in order, ChoiceValue as
// (choices, selected), a table as a list of lists, a path as its text, maps as dicts.
py::object foundationToPython(const QVariant& value, bool& converted)
{
    converted = true;
    const int type = value.userType();
    if (type == qMetaTypeId<StringMap>()) {
        const StringMap map = value.value<StringMap>();
        py::list items(map.size());
        for (int i = 0; i < map.size(); ++i)
            items[size_t(i)] =
                py::make_tuple(toPythonString(map.at(i).first), toPythonString(map.at(i).second));
        return std::move(items);
    }
    if (type == qMetaTypeId<ChoiceValue>()) {
        const ChoiceValue choice = value.value<ChoiceValue>();
        return py::make_tuple(toPython(QVariant(choice.first)), toPythonString(choice.second));
    }
    if (type == qMetaTypeId<type::Table>()) {
        const type::Table table = value.value<type::Table>();
        py::list rows(table.size());
        for (int i = 0; i < table.size(); ++i)
            rows[size_t(i)] = toPython(QVariant(QStringList(table.at(i).toList())));
        return std::move(rows);
    }
    if (type == qMetaTypeId<type::Path>())
        return toPythonString(value.value<type::Path>().toString(0));
    if (type == qMetaTypeId<QVariantMapMap>())
        return toPythonDict(
            static_cast<const QMap<QString, QVariantMap>&>(value.value<QVariantMapMap>()));
    if (type == qMetaTypeId<QStringMap>()) {
        py::dict dict;
        const QStringMap map = value.value<QStringMap>();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            dict[toPythonString(it.key())] = toPythonString(it.value());
        return std::move(dict);
    }
    converted = false;
    return py::none();
}

QVariant integerFromPython(PyObject* object)
{
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow != 0)
        return QVariant::fromValue(Object::borrow(object));
    if (number == -1 && PyErr_Occurred())
        throw py::error_already_set();
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(number));
    return QVariant(static_cast<qlonglong>(number));
}

QVariant convertFromPython(py::handle handle, int depth, Budget& budget);

// repr() quotes with ' unless the text holds ' and no ".
template<typename Unit> Unit reprQuote(bool single, bool dbl)
{
    return Unit(single && !dbl ? '"' : '\'');
}

// UTF-16 units of repr(text), as CPython writes it: escapes for the quote, the backslash, tabs,
// line ends and characters that do not print.
qint64 textReprUnits(PyObject* text)
{
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GetLength(text);
    bool single = false;
    bool dbl = false;
    for (Py_ssize_t i = 0; i < length && !(single && dbl); ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        single |= c == '\'';
        dbl |= c == '"';
    }
    const Py_UCS4 quote = reprQuote<Py_UCS4>(single, dbl);
    qint64 units = 2;
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c == quote || c == '\\' || c == '\t' || c == '\n' || c == '\r')
            units += 2;
        else if (c < 0x20 || c == 0x7f)
            units += 4;
        else if (c < 0x7f)
            units += 1;
        else if (!Py_UNICODE_ISPRINTABLE(c))
            units += c <= 0xff ? 4 : c <= 0xffff ? 6 : 10;
        else
            units += c > 0xffff ? 2 : 1;
    }
    return units;
}

qint64 bytesReprUnits(PyObject* bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes));
    const Py_ssize_t length = PyBytes_GET_SIZE(bytes);
    const bool single = std::memchr(data, '\'', size_t(length)) != nullptr;
    const bool dbl = std::memchr(data, '"', size_t(length)) != nullptr;
    const unsigned char quote = reprQuote<unsigned char>(single, dbl);
    qint64 units = 3;
    for (Py_ssize_t i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (c == quote || c == '\\' || c == '\t' || c == '\n' || c == '\r')
            units += 2;
        else if (c < 0x20 || c >= 0x7f)
            units += 4;
        else
            units += 1;
    }
    return units;
}

// The UTF-16 units of repr(object) (at most a few more), for the built-in types whose repr
// runs no code of the object's own; -1 for any other. Shared parts count once per path, as
// repr writes them, but are measured once; a count past `limit` stops the walk and gives more
// than `limit`.
qint64 reprUnits(PyObject* object, int depth, qint64 limit, QHash<PyObject*, qint64>& known)
{
    if (object == Py_None || PyBool_Check(object))
        return 5;
    if (PyFloat_CheckExact(object))
        return 32;
    if (PyComplex_CheckExact(object))
        return 68;
    if (PyLong_CheckExact(object)) {
        const size_t bits = _PyLong_NumBits(object);
        if (bits == size_t(-1)) {
            PyErr_Clear();
            return -1;
        }
        // A decimal digit holds more than 3 bits.
        return qint64(bits / 3) + 2;
    }
    const bool text = PyUnicode_CheckExact(object);
    const bool bytes = PyBytes_CheckExact(object);
    const bool tuple = PyTuple_CheckExact(object);
    if (!text && !bytes && !tuple && !PyFrozenSet_CheckExact(object))
        return -1;
    const auto found = known.constFind(object);
    if (found != known.constEnd())
        return *found;
    qint64 units = 0;
    if (text) {
        units = textReprUnits(object);
    } else if (bytes) {
        units = bytesReprUnits(object);
    } else {
        if (depth > kMaxConversionDepth) {
            PyErr_SetString(PyExc_ValueError, "dict key nested too deeply to convert");
            throw py::error_already_set();
        }
        // "(a, b)", "(a,)", "frozenset({a, b})": each item and ", ", and the brackets.
        units = tuple ? 3 : 13;
        for (py::handle item : py::reinterpret_borrow<py::iterable>(object)) {
            const qint64 itemUnits = reprUnits(item.ptr(), depth + 1, limit, known);
            if (itemUnits < 0)
                return -1;
            units += itemUnits + 2;
            if (units > limit)
                break;
        }
    }
    units = std::min(units, limit + 1);
    known.insert(object, units);
    return units;
}

// A key as the text Qt keeps it under. str() of a key that is no text may be far larger than
// the key (a tuple that holds one long text many times): it is charged before it is built.
QString keyText(py::handle key, Budget& budget)
{
    if (PyUnicode_Check(key.ptr())) {
        budget.spend(kHeaderBytes + 2 * textUnits(key.ptr()));
        return fromPythonString(key);
    }
    QHash<PyObject*, qint64> known;
    const qint64 limit = std::max<qint64>(0, (budget.bytes - kHeaderBytes) / 2);
    const qint64 bound = reprUnits(key.ptr(), 0, limit, known);
    if (bound > limit)
        budget.spend(kHeaderBytes + 2 * bound);
    // Other objects' str() is their own code's: what it made is charged before Qt copies it.
    const py::str text(key);
    budget.spend(kHeaderBytes + 2 * textUnits(text.ptr()));
    return fromPythonString(text);
}

QVariant convertContainer(py::handle handle, int depth, Budget& budget)
{
    budget.spend(kHeaderBytes);
    if (PyDict_Check(handle.ptr())) {
        QVariantMap map;
        // Held while converted: a pause in a long value may let code change the dict.
        for (auto [borrowedKey, borrowedItem] : py::reinterpret_borrow<py::dict>(handle)) {
            const auto key = py::reinterpret_borrow<py::object>(borrowedKey);
            const auto item = py::reinterpret_borrow<py::object>(borrowedItem);
            const QString name = keyText(key, budget);
            map.insert(name, convertFromPython(item, depth + 1, budget));
        }
        return map;
    }
    QVariantList list;
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(handle);
    list.reserve(static_cast<int>(std::min<qint64>(sequence.size(), budget.bytes / kValueBytes)));
    // Each item is read when it is reached (a new reference): a list changed during a pause
    // raises, never reads freed memory.
    for (py::handle item : sequence) {
        list.append(convertFromPython(item, depth + 1, budget));
        pausePoint();
    }
    return list;
}

QVariant convertFromPython(py::handle handle, int depth, Budget& budget)
{
    PyObject* object = handle.ptr();
    if (!object)
        return {};
    budget.spend(kValueBytes);
    if (object == Py_None)
        return {};
    if (depth > kMaxConversionDepth)
        return QVariant::fromValue(Object::borrow(object));
    if (PyBool_Check(object))
        return QVariant(object == Py_True);
    if (PyLong_Check(object))
        return integerFromPython(object);
    if (PyFloat_Check(object))
        return QVariant(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object)) {
        budget.spend(kHeaderBytes + 2 * textUnits(object));
        return QVariant(fromPythonString(handle));
    }
    if (PyBytes_Check(object)) {
        budget.spend(kHeaderBytes + PyBytes_Size(object));
        return QVariant(
            QByteArray(PyBytes_AsString(object), static_cast<int>(PyBytes_Size(object))));
    }
    if (PyByteArray_Check(object)) {
        budget.spend(kHeaderBytes + PyByteArray_Size(object));
        return QVariant(
            QByteArray(PyByteArray_AsString(object), static_cast<int>(PyByteArray_Size(object))));
    }
    if (PyList_Check(object) || PyTuple_Check(object) || PyDict_Check(object)) {
        const QPair<PyObject*, int> key(object, depth);
        const auto known = budget.converted.constFind(key);
        if (known != budget.converted.constEnd()) {
            budget.spend(known->cost);
            return known->value;
        }
        const qint64 before = budget.bytes;
        QVariant container = convertContainer(handle, depth, budget);
        const qint64 cost = before - budget.bytes;
        if (cost >= kKeptContainerBytes)
            budget.converted.insert(key,
                                    {container, cost, py::reinterpret_borrow<py::object>(handle)});
        return container;
    }
    QVariant value;
    if (QtBridge::fromPython(object, value))
        return value;
    if (ScriptingRegistry::instance().fromPython(handle, value))
        return value;
    return QVariant::fromValue(Object::borrow(object));
}

} // namespace

void setConversionPause(std::function<void()> run)
{
    // Conversions of other threads read it under the lock.
    const InterpreterUse use;
    Pause& current = pause();
    current.run = std::move(run);
    current.thread = current.run ? QThread::currentThread() : nullptr;
    current.items = 0;
    current.since.start();
}

py::str toPythonString(const QString& text)
{
    // UTF-16 with surrogatepass keeps every code unit, lone surrogates included.
    int byteOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? -1 : 1;
    PyObject* string = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.utf16()),
                                             static_cast<Py_ssize_t>(text.size()) * 2,
                                             "surrogatepass", &byteOrder);
    if (!string)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(string);
}

QString fromPythonString(py::handle text)
{
    if (textUnits(text.ptr()) > kMaxTextUnits) {
        PyErr_SetString(PyExc_ValueError, "value too large to convert (a text past 1 GiB)");
        throw py::error_already_set();
    }
    try {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
        // Past 2 GiB of UTF-8 (three bytes a unit at most) the UTF-16 form below still fits.
        if (utf8 && size <= std::numeric_limits<int>::max())
            return QString::fromUtf8(utf8, static_cast<int>(size));
        // Lone surrogates have no UTF-8 form.
        PyErr_Clear();
        const char* encoding = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "utf-16-le" : "utf-16-be";
        py::object bytes =
            objectOrNone(PyUnicode_AsEncodedString(text.ptr(), encoding, "surrogatepass"));
        return QString(reinterpret_cast<const QChar*>(PyBytes_AsString(bytes.ptr())),
                       static_cast<int>(PyBytes_Size(bytes.ptr()) / 2));
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
    }
}

py::object toPython(const QVariant& value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::UnknownType:
        return py::none();
    case QMetaType::Bool:
        return py::bool_(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return objectOrNone(PyLong_FromLongLong(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return objectOrNone(PyLong_FromUnsignedLongLong(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return py::float_(value.toDouble());
    case QMetaType::QString:
        return toPythonString(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return py::bytes(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    case QMetaType::QStringList: {
        const QStringList strings = value.toStringList();
        py::list list(strings.size());
        for (int i = 0; i < strings.size(); ++i) {
            list[static_cast<size_t>(i)] = toPythonString(strings.at(i));
            pausePoint();
        }
        return std::move(list);
    }
    case QMetaType::QVariantList:
        return toPythonList(value.toList());
    case QMetaType::QVariantMap:
        return toPythonDict(value.toMap());
    case QMetaType::QVariantHash:
        return toPythonDict(value.toHash());
    default:
        break;
    }
    bool foundationType = false;
    py::object foundation = foundationToPython(value, foundationType);
    if (foundationType)
        return foundation;
    if (type == qMetaTypeId<Object>()) {
        const Object object = value.value<Object>();
        return object.isNull() ? py::none() : py::reinterpret_borrow<py::object>(object.ptr());
    }
    if (PyObject* qtValue = QtBridge::valueToPython(value))
        return py::reinterpret_steal<py::object>(qtValue);
    py::object converted;
    if (ScriptingRegistry::instance().toPython(value, converted))
        return converted;
    if (ScriptingRegistry::isQObjectPointer(type))
        return objectOrNone(
            QtBridge::objectToPython(*static_cast<QObject* const*>(value.constData())));
    warnNoConversion(value);
    return py::none();
}

QVariant fromPython(py::handle object)
{
    try {
        Budget budget;
        return convertFromPython(object, 0, budget);
    } catch (const std::bad_alloc&) {
        // What was built is gone with the budget's scope.
        raiseOutOfMemory();
    }
}

QVariant fromPython(py::handle object, int type)
{
    const QVariant plain = fromPython(object);
    if (type == qMetaTypeId<StringMap>()) {
        StringMap map;
        if (plain.userType() == QMetaType::QVariantMap) {
            const QVariantMap entries = plain.toMap();
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
                map.append({it.key(), it.value().toString()});
        } else {
            for (const QVariant& item : plain.toList()) {
                const QStringList pair = item.toStringList();
                if (pair.size() == 2)
                    map.append({pair.at(0), pair.at(1)});
            }
        }
        return QVariant::fromValue(map);
    }
    if (type == qMetaTypeId<ChoiceValue>()) {
        const QVariantList parts = plain.toList();
        if (parts.size() != 2)
            return QVariant::fromValue(ChoiceValue());
        return QVariant::fromValue(ChoiceValue(parts.at(0).toStringList(), parts.at(1).toString()));
    }
    if (type == qMetaTypeId<type::Table>()) {
        type::Table table;
        for (const QVariant& row : plain.toList())
            table.append(row.toStringList().toVector());
        return QVariant::fromValue(table);
    }
    if (type == qMetaTypeId<type::Path>())
        return QVariant::fromValue(type::Path(plain.toString(), false));
    if (type == qMetaTypeId<QVariantMapMap>()) {
        QVariantMapMap map;
        const QVariantMap outer = plain.toMap();
        for (auto it = outer.constBegin(); it != outer.constEnd(); ++it)
            map.insert(it.key(), it.value().toMap());
        return QVariant::fromValue(map);
    }
    if (type == qMetaTypeId<QStringMap>()) {
        QStringMap map;
        const QVariantMap entries = plain.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            map.insert(it.key(), it.value().toString());
        return QVariant::fromValue(map);
    }
    QVariant converted = plain;
    if (type != QMetaType::UnknownType && plain.userType() != type && plain.canConvert(type))
        converted.convert(type);
    return converted;
}

} // namespace python
