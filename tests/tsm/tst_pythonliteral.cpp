/*
 * Tests three readers that turn Python literal text into Qt values: evalLiteralMap gives a
 * QVariantMap, evalLiteralStringMap ordered pairs of texts, and evalLiteralTable rows of cells.
 * Data slots pair a text with its expected result. Text that is malformed, has the wrong outer
 * type or holds something other than literals yields an empty result, the same as empty input, so
 * the result alone does not tell these cases apart. Python is started before the first test and
 * shut down after the last.
 */
#include "python/Literal.h"
#include "python/PythonEnvironment.h"

#include <QtConcurrent>
#include <QtTest>

using Pairs = python::LiteralPairs;
using Rows = python::LiteralRows;
Q_DECLARE_METATYPE(Pairs)
Q_DECLARE_METATYPE(Rows)

class TestPythonLiteral : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { python::PythonEnvironment::start(); }
    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void variantMap_data();
    void variantMap();
    void stringMap_data();
    void stringMap();
    void table_data();
    void table();
    void readsOnAnyThread();
};

namespace {
// Stored texts as they stand in a settings file (C++ escapes undone).
const QString kWindowsPath = QStringLiteral(R"(C:\new\table\x41.txt)");
} // namespace

void TestPythonLiteral::variantMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("empty text") << "" << QVariantMap();
    // Lower-case true is read as a bool, but only as a bare word: the same letters inside the
    // quoted 'untrue' stay as they are.
    QTest::newRow("written form") << "{\"a\":true, \"b\":\"untrue\"}"
                                  << QVariantMap{{"a", true}, {"b", "untrue"}};
    QTest::newRow("all kinds")
        << "{'t': True, 'f': false, 'n': 5, 'neg': -1.5, 'none': None, 'l': [1, 'x'], "
           "'d': {'k': False}, 'tuple': (1, 2)}"
        << QVariantMap{{"t", true},
                       {"f", false},
                       {"n", 5},
                       {"neg", -1.5},
                       {"none", QVariant()},
                       {"l", QVariantList{1, "x"}},
                       {"d", QVariantMap{{"k", false}}},
                       {"tuple", QVariantList{1, 2}}};
    // Python would read \n, \t and \x41 in this path as a newline, a tab and the letter A; the
    // reader has to keep the characters as written.
    QTest::newRow("backslashes are ordinary")
        << "{'path': '" + kWindowsPath + "'}" << QVariantMap{{"path", kWindowsPath}};
    QTest::newRow("repeated key keeps last value") << "{'a': 1, 'a': 2}" << QVariantMap{{"a", 2}};
    QTest::newRow("call") << "{'a': __import__('os').system('true')}" << QVariantMap();
    QTest::newRow("bare call") << "open('/etc/passwd')" << QVariantMap();
    // One element that is not a literal empties the whole result, not just its own entry.
    QTest::newRow("name") << "{'a': b}" << QVariantMap();
    QTest::newRow("operator") << "{'a': 1 + 1}" << QVariantMap();
    // A minus belongs to numbers alone here: -1.5 above is read, while -True, which Python would
    // evaluate to -1, is refused.
    QTest::newRow("negated bool") << "{'a': -True}" << QVariantMap();
    QTest::newRow("bytes") << "{'a': b'x'}" << QVariantMap();
    QTest::newRow("unpacking") << "{**{'a': 1}}" << QVariantMap();
    QTest::newRow("syntax error") << "{'a': " << QVariantMap();
    QTest::newRow("not a dict") << "[1, 2]" << QVariantMap();
    QTest::newRow("unhashable key") << "{[1]: 2}" << QVariantMap();
    QTest::newRow("300 nested lists")
        << "{'a': " + QString(300, '[') + QString(300, ']') + "}" << QVariantMap();
    QTest::newRow("huge number") << "{'a': " + QString(5000, '9') + "}" << QVariantMap();
}

void TestPythonLiteral::variantMap()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);
    const QVariantMap map = python::evalLiteralMap(text);
    QCOMPARE(map, expected);
    // QVariant equality can accept different number types of equal value, so the types are checked
    // too. The maps are already equal here, so each key is present.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(map.value(it.key()).userType(), it.value().userType());
}

void TestPythonLiteral::stringMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pairs>("expected");

    // Pairs keep the order of the text; a QMap would sort 'a' before 'b'.
    QTest::newRow("order of the text") << "{'b': '1', 'a': '2'}" << Pairs{{"b", "1"}, {"a", "2"}};
    QTest::newRow("values as texts")
        << "{'n': 1, 't': True, 'none': None, 'f': 2.5, 7: 'seven'}"
        << Pairs{{"n", "1"}, {"t", "true"}, {"none", ""}, {"f", "2.5"}, {"7", "seven"}};
    QTest::newRow("repeated key keeps first position, last value")
        << "{'a': '1', 'b': '2', 'a': '3'}" << Pairs{{"a", "3"}, {"b", "2"}};
    // Unlike evalLiteralMap, this reader does not accept the lower-case word.
    QTest::newRow("bare true refused") << "{'a': true}" << Pairs();
    QTest::newRow("backslashes") << "{'p': '" + kWindowsPath + "'}" << Pairs{{"p", kWindowsPath}};
    QTest::newRow("not a dict") << "['a', 'b']" << Pairs();
}

void TestPythonLiteral::stringMap()
{
    QFETCH(QString, text);
    QFETCH(Pairs, expected);
    QCOMPARE(python::evalLiteralStringMap(text), expected);
}

void TestPythonLiteral::table_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("rows") << "[['a', 'b'], ['c'], []]" << Rows{{"a", "b"}, {"c"}, {}};
    // A bare text stands for a row of one cell; inside a full row, 1 becomes the text '1' and None
    // an empty cell.
    QTest::newRow("text gives one cell") << "['x', ['y', 1, None]]" << Rows{{"x"}, {"y", "1", ""}};
    QTest::newRow("tuple reads as list") << "('a', ('b', 'c'))" << Rows{{"a"}, {"b", "c"}};
    QTest::newRow("map gives two-cell rows")
        << "{'k': '" + kWindowsPath + "', 'j': 2}" << Rows{{"k", kWindowsPath}, {"j", "2"}};
    QTest::newRow("backslash cell") << "[['" + kWindowsPath + "']]" << Rows{{kWindowsPath}};
    QTest::newRow("bare true refused") << "[[true]]" << Rows();
    QTest::newRow("empty") << "[]" << Rows();
    // A text is itself a sequence in Python, but must not be split into one row per character.
    QTest::newRow("not a list") << "'just text'" << Rows();
    QTest::newRow("call") << "[[len('x')]]" << Rows();
}

void TestPythonLiteral::table()
{
    QFETCH(QString, text);
    QFETCH(Rows, expected);
    QCOMPARE(python::evalLiteralTable(text), expected);
}

void TestPythonLiteral::readsOnAnyThread()
{
    const QString text = "{'a': [1, 2], 'b': 'x'}";
    // A pool thread and the test's own thread read the same text 50 times each, so their calls
    // into Python can interleave.
    QFuture<QVariantMap> elsewhere = QtConcurrent::run([text] {
        QVariantMap last;
        for (int i = 0; i < 50; ++i)
            last = python::evalLiteralMap(text);
        return last;
    });
    for (int i = 0; i < 50; ++i)
        QCOMPARE(python::evalLiteralMap(text).value("b"), QVariant("x"));
    // result() waits for the pool thread to finish its loop before the value is compared.
    QCOMPARE(elsewhere.result(), (QVariantMap{{"a", QVariantList{1, 2}}, {"b", "x"}}));
}

QTEST_MAIN(TestPythonLiteral)
#include "tst_pythonliteral.moc"
