/*
 * Checks how variants are written as text and read back by type name. Most tests are tables: a row
 * gives a value or a text, and the test compares the text, the type and the value that the
 * conversion yields, or the flag that tells whether a text was readable. Quotes inside texts get
 * special attention, as does the trip through the store's quote tokens. Maps of maps take a
 * separate form, Base64 of a Qt data stream, and are also tested with false counts.
 */
#include "python/PythonEnvironment.h"
#include "util/AssertionFailureError.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/QStringMap.h"
#include "util/QVariantMapMap.h"
#include "util/StringConversion.h"
#include "util/StringHelpers.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QtTest>

namespace {

// A stored text as it stands in a file (no C++ escapes).
const QString kWindowsPath = QStringLiteral(R"(C:\new\table\x41.txt)");

// Two entries whose values are a list, a number and a boolean. "job" sorts before "worker", which
// the stream test relies on.
QVariantMapMap sampleMapMap()
{
    QVariantMapMap map;
    map.insert("job", {{"columns", QStringList{"id", "name"}}, {"width", 120}});
    map.insert("worker", {{"sorted", true}});
    return map;
}

} // namespace

class TestStringConversion : public QObject
{
    Q_OBJECT

private slots:
    // One interpreter runs for the whole class, from before the first conversion until after the
    // last.
    void initTestCase() { python::PythonEnvironment::start(); }
    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void roundTrip_data();
    void roundTrip();
    void storeTokensInTextsSurviveTheStore_data();
    void storeTokensInTextsSurviveTheStore();
    void read_data();
    void read();
    void readsReportUnreadableTexts_data();
    void readsReportUnreadableTexts();
    void mapOfMapsUsesQtStreamForm();
    void mapOfMapsWithFalseCountsReadsEmpty_data();
    void mapOfMapsWithFalseCountsReadsEmpty();
    void mapOfMapsWithNestedValuesRoundTrips();
    void unknownTypesFailTheAssertion();
    void registryAndCanonicalNames();
    void vnString();
};

// Each row gives a value, the text it must be written as, and the value which that text must read
// back as. The last differs from the first where the text cannot keep everything.
void TestStringConversion::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("readBack");

    // For rows that lose nothing: the value read back is the value written.
    const auto same = [](const char* name, const QVariant& value, const QString& text) {
        QTest::newRow(name) << value << text << value;
    };
    same("bool", true, "true");
    same("int", -7, "-7");
    same("double", 0.75, "0.75");
    same("double, shortest form", 0.1, "0.1");
    same("text", QStringLiteral(R"(a "b" c)"), R"(a "b" c)");
    // The length is given because the data begins with a zero byte. The bytes 00 ff 10 become
    // "AP8Q", and the remaining 7a becomes "eg==" with padding.
    same("bytes", QByteArray("\x00\xff\x10z", 4), "AP8Qeg==");
    same("list", QStringList{"a", "b"}, R"({"a", "b"})");
    // A line break is written as it is, not as an escape.
    same("list item with a line break", QStringList{"a\nb", "c"}, "{\"a\nb\", \"c\"}");
    // An empty list and a list of one empty text are both written as {""}, so the reader has to
    // settle on one of them and returns the single empty item.
    QTest::newRow("empty list reads as one empty item")
        << QVariant(QStringList()) << R"({""})" << QVariant(QStringList{""});
    // The items are written as quoted texts, so the number 1 comes back as "1" and the result is a
    // QStringList.
    QTest::newRow("variant list reads as text list")
        << QVariant(QVariantList{1, "x"}) << R"({"1", "x"})" << QVariant(QStringList{"1", "x"});
    // The selection follows the closing brace of the list of choices.
    same("choice", QVariant::fromValue(ChoiceValue({"a", "b"}, "b")), R"({"a", "b"}, "b")");
    same("choice of one empty text", QVariant::fromValue(ChoiceValue({""}, "")), R"({""}, "")");
    // A boolean stands bare and a text is quoted, so "untrue" must not be taken for a boolean
    // although it contains "true".
    same("map with a boolean and a text",
         QVariantMap({{"flag", true}, {"name", QStringLiteral("untrue")}}),
         R"({"flag":true, "name":"untrue"})");
    same("empty map", QVariantMap(), "{}");
    // Unlike QVariantMap, which sorts its keys, StringMap keeps "b" before "a". The backslashes of
    // the path are neither doubled on writing nor read as escapes.
    same("string map keeps its order",
         QVariant::fromValue(StringMap({{"b", "1"}, {"a", kWindowsPath}})),
         QString(R"({"b":"1", "a":")") + kWindowsPath + "\"}");
    // A row without cells is written as [] and must come back as a row.
    same("table", QVariant::fromValue(type::Table({{"a", "b"}, {}, {kWindowsPath}})),
         QString(R"([["a", "b"], [], [")") + kWindowsPath + "\"]]");
    same("empty table", QVariant::fromValue(type::Table()), "[]");
    // A path is written bare, without quotes around its space.
    same("path", QVariant::fromValue(type::Path("/shots/a b/f.exr", false)), "/shots/a b/f.exr");

    // A double quote inside a text closes the quoted part; a quoted double quote and a new part
    // follow, which the readers join again.
    same("list item with quotes", QStringList{R"(say "hi")", "x"}, R"({"say "'"'"hi"'"'"", "x"})");
    // A lone double quote becomes seven characters: the opening quote, the five that stand for the
    // quote itself, and the closing quote. The single quote in the second item needs no treatment.
    same("list item that is one quote", QStringList{"\"", "'"}, R"({""'"'"", "'"})");
    same("choice with quotes", QVariant::fromValue(ChoiceValue({R"("a")", "b"}, R"("a")")),
         R"({""'"'"a"'"'"", "b"}, ""'"'"a"'"'"")");
    // A value that begins with a double quote starts with an empty quoted part, which the reader
    // must not take for the whole value.
    same("map value with quotes", QVariantMap({{"RV", R"("/opt/rv/bin/rv" -fullscreen)"}}),
         R"({"RV":""'"'"/opt/rv/bin/rv"'"'" -fullscreen"})");
    // Keys are treated in the same way as values.
    same("string map with quotes in key and value",
         QVariant::fromValue(StringMap({{R"(a"b)", R"(c"d)"}})), R"({"a"'"'"b":"c"'"'"d"})");
    same("table cell with quotes and a backslash",
         QVariant::fromValue(type::Table({{R"("C:\bin\rv.exe" -f)", "x"}})),
         R"([[""'"'"C:\bin\rv.exe"'"'" -f", "x"]])");
}

void TestStringConversion::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QVariant, readBack);

    QCOMPARE(util::variantToString(value), text);
    bool ok = false;
    // Reads by the type name of the value written, not of the value expected, as a QVariantList
    // comes back as a QStringList.
    const QVariant read = util::stringToVariant(value.typeName(), text, &ok);
    QVERIFY(ok);
    // Comparing two QVariants may convert one to the other's type, so 1 and "1" could pass as
    // equal; the type names are therefore compared first.
    QCOMPARE(QString(read.typeName()), QString(readBack.typeName()));
    QCOMPARE(read, readBack);
}

void TestStringConversion::storeTokensInTextsSurviveTheStore_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    // Holds both tokens of the store as ordinary text, next to bars and spaces of its own.
    const QString tokens = QStringLiteral("a ||INVERTED_COMMAS||b||INVERTED_COMMA|| c");
    // The token is broken up by closing and reopening the quoted part in its middle. Readers join
    // neighbouring parts, so the text comes back whole, but the store no longer finds its token.
    QTest::newRow("list") << QVariant(QStringList{tokens, "x"})
                          << R"({"a ||INVERTED_""COMMAS||b||INVERTED_""COMMA|| c", "x"})";
    QTest::newRow("choice") << QVariant::fromValue(ChoiceValue({tokens, "x"}, tokens))
                            << R"({"a ||INVERTED_""COMMAS||b||INVERTED_""COMMA|| c", "x"}, )"
                               R"("a ||INVERTED_""COMMAS||b||INVERTED_""COMMA|| c")";
    // The key holds a token as well and is split too. "k" is written first because the map is
    // sorted and the bar sorts after letters.
    QTest::newRow("map") << QVariant(QVariantMap{{"||INVERTED_COMMAS", tokens}, {"k", true}})
                         << R"({"k":true, "||INVERTED_""COMMAS":"a ||INVERTED_""COMMAS||b||)"
                            R"(INVERTED_""COMMA|| c"})";
    // The words are split even where one or both pairs of bars are missing. The key q" shows the
    // treatment of quotes beside that of tokens.
    QTest::newRow("string map")
        << QVariant::fromValue(StringMap({{"INVERTED_COMMA||", tokens}, {"q\"", "INVERTED_COMMA"}}))
        << R"({"INVERTED_""COMMA||":"a ||INVERTED_""COMMAS||b||INVERTED_""COMMA|| c", )"
           R"("q"'"'"":"INVERTED_""COMMA"})";
    QTest::newRow("table") << QVariant::fromValue(type::Table({{tokens, "x"}}))
                           << R"([["a ||INVERTED_""COMMAS||b||INVERTED_""COMMA|| c", "x"]])";
}

// The central store writes quotes as its tokens and turns every token back into a quote: a
// token inside a text must not come back as a quote, or the whole text no longer reads.
void TestStringConversion::storeTokensInTextsSurviveTheStore()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    QCOMPARE(util::variantToString(value), text);
    // Encoding and then decoding goes through the same change that a write to the store and a
    // later read would make.
    const QString stored = util::encodeQuotes(text);
    bool ok = false;
    QCOMPARE(util::stringToVariant(value.typeName(), util::decodeQuotes(stored), &ok), value);
    QVERIFY(ok);
}

// Texts that are only read, among them forms the writer would not produce, such as other type
// names, single quotes or Python's own literals.
void TestStringConversion::read_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("True") << "boolean"
                          << "True" << QVariant(true);
    // A boolean is true when its text contains "true" in any case, so "untrue" counts as true,
    // while "1" and "yes" below count as false.
    QTest::newRow("any text holding true") << "bool"
                                           << "untrue" << QVariant(true);
    QTest::newRow("1 is not true") << "bool"
                                   << "1" << QVariant(false);
    QTest::newRow("yes is not true") << "bool"
                                     << "yes" << QVariant(false);
    QTest::newRow("integer") << "integer"
                             << "12" << QVariant(12);
    // A text that is not a whole number gives 0; 3.5 is neither cut to 3 nor rounded to 4.
    QTest::newRow("integer from a fraction") << "int"
                                             << "3.5" << QVariant(0);
    QTest::newRow("integer from words") << "int"
                                        << "many" << QVariant(0);
    QTest::newRow("real") << "real"
                          << "2.5" << QVariant(2.5);
    QTest::newRow("real from words") << "float"
                                     << "x" << QVariant(0.0);
    // The space and the exclamation mark are skipped, which leaves "aGVsbG8=", the Base64 form of
    // "hello".
    QTest::newRow("bytes skip foreign characters") << "QByteArray"
                                                   << "aGVs bG8=!" << QVariant(QByteArray("hello"));
    // "stringmap" and "StringMap" are different names: this one gives a QVariantMap, so "a" comes
    // before "b" whatever the order in the text.
    QTest::newRow("map of the canonical name stringmap is a sorted map")
        << "stringmap"
        << R"({"b":"1", "a":"2"})" << QVariant(QVariantMap{{"a", "2"}, {"b", "1"}});
    // Numbers, lists and booleans keep their types, and None becomes an invalid QVariant under its
    // key.
    QTest::newRow("map, all literal kinds")
        << "QVariantMap"
        << "{'n': 5, 'x': 1.5, 'none': None, 'l': [1, 'a'], 'f': false}"
        << QVariant(QVariantMap{{"n", 5},
                                {"x", 1.5},
                                {"none", QVariant()},
                                {"l", QVariantList{1, "a"}},
                                {"f", false}});
    // The second 'n' replaces the value 5 with "6" but keeps the first one's place at the front.
    // True becomes "true" and None becomes an empty text.
    QTest::newRow("string map turns values into texts")
        << "StringMap"
        << "{'n': 5, 't': True, 'none': None, 'n': 6}"
        << QVariant::fromValue(StringMap({{"n", "6"}, {"t", "true"}, {"none", ""}}));
    // A map text read as a table gives one row of two cells for the pair. Both leading backslashes
    // of the share name stay, as nothing is unescaped.
    QTest::newRow("table from a string-map text, Windows path kept")
        << "table" << QString(R"({"\\server\share":"X:"})")
        << QVariant::fromValue(type::Table({{R"(\\server\share)", "X:"}}));
    // A number in a row becomes the text "1", and a bare text in place of a row becomes a row of
    // one cell.
    QTest::newRow("table rows from lists and texts")
        << "type::Table"
        << R"([["a", 1], "b"])" << QVariant::fromValue(type::Table({{"a", "1"}, {"b"}}));
    // With no separate selection after the brace, the last item is taken as the selection and only
    // "x" and "y" remain as choices.
    QTest::newRow("choice's selection is the last item")
        << "choice"
        << R"({"x", "y", "z"})" << QVariant::fromValue(ChoiceValue({"x", "y"}, "z"));
}

void TestStringConversion::read()
{
    QFETCH(QString, typeName);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    // No flag is passed here, so these rows check the result and not whether the text counted as
    // readable; "many" read as an integer is such a case.
    const QVariant read = util::stringToVariant(typeName, text);
    QCOMPARE(QString(read.typeName()), QString(expected.typeName()));
    QCOMPARE(read, expected);
}

void TestStringConversion::readsReportUnreadableTexts_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("list without quotes") << "QStringList"
                                         << "a, b" << false << QVariant(QStringList());
    // An empty text and an unreadable one both give an empty list, so only the flag tells them
    // apart.
    QTest::newRow("empty list text") << "QStringList"
                                     << "" << true << QVariant(QStringList());
    // An unreadable choice gives an invalid QVariant, where the lists, maps and tables here give
    // an empty value of their type.
    QTest::newRow("choice without quotes") << "ChoiceValue"
                                           << "Top" << false << QVariant();
    // A call is not a literal: the text is reported as unreadable and gives an empty map.
    QTest::newRow("map with a call")
        << "QVariantMap"
        << "{'a': __import__('os').system('true')}" << false << QVariant(QVariantMap());
    // The text is a proper literal but of the wrong shape, since "checklist" is read as a map.
    QTest::newRow("map text that is a list") << "checklist"
                                             << "[1, 2]" << false << QVariant(QVariantMap());
    QTest::newRow("empty map text") << "QVariantMap"
                                    << "" << true << QVariant(QVariantMap());
    QTest::newRow("empty map display") << "QVariantMap"
                                       << " { } " << true << QVariant(QVariantMap());
    // A QVariantMap accepts a bare lower-case false, as a row of read_data shows, but a StringMap
    // does not accept a bare lower-case true and needs Python's True.
    QTest::newRow("string map with bare true")
        << "StringMap"
        << "{'a': true}" << false << QVariant::fromValue(StringMap());
    QTest::newRow("table that is no list")
        << "table"
        << "'cell'" << false << QVariant::fromValue(type::Table());
    // A text that ends too early gives an empty map, not a partly filled one.
    QTest::newRow("truncated map of maps")
        << "QVariantMapMap"
        << "AAAAAgAAAAwAdwBvAHIAawBlAHIAAAAB" << false << QVariant::fromValue(QVariantMapMap());
    QTest::newRow("text always reads") << "text"
                                       << "{{{" << true << QVariant("{{{");
}

void TestStringConversion::readsReportUnreadableTexts()
{
    QFETCH(QString, typeName);
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QVariant, value);
    // Starts as the opposite of the expected answer, so a reader that leaves the flag alone fails
    // the row.
    bool ok = !readable;
    const QVariant read = util::stringToVariant(typeName, text, &ok);
    QCOMPARE(ok, readable);
    QCOMPARE(read, value);
}

void TestStringConversion::mapOfMapsUsesQtStreamForm()
{
    const QString text = util::variantToString(QVariant::fromValue(sampleMapMap()));
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // Big-endian count, then the entries from the last key to the first.
    QCOMPARE(bytes.left(4), QByteArray("\x00\x00\x00\x02", 4));
    // Skips the four bytes of the count, so that the first item in the stream is the key written
    // first.
    QDataStream stream(bytes.mid(4));
    QString firstKey;
    stream >> firstKey;
    QCOMPARE(firstKey, QStringLiteral("worker"));

    bool ok = false;
    // Reads under the alias "stringmapmap", which must lead to the same reader as the type's own
    // name.
    QCOMPARE(util::stringToVariant("stringmapmap", text, &ok), QVariant::fromValue(sampleMapMap()));
    QVERIFY(ok);
}

// Counts in a map-of-maps text are checked against what the text holds before anything is made.
void TestStringConversion::mapOfMapsWithFalseCountsReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The largest signed 32-bit count, 2147483647. Making room for that many entries before
    // checking would exhaust the memory.
    const QByteArray huge("\x7f\xff\xff\xff", 4);
    // Written by QDataStream itself, so the key has the exact form of a real one and the reader
    // gets past it to the false count behind it.
    const QByteArray key = [] {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << QStringLiteral("k");
        return bytes;
    }();
    QTest::newRow("outer count") << huge;
    // The outer count of 1 is true and its key is complete; the false count is that of the inner
    // map.
    QTest::newRow("inner count") << QByteArray("\x00\x00\x00\x01", 4) + key + huge;
    // One entry whose value is a list claiming 2^31-1 items.
    QTest::newRow("list inside a value") << QByteArray("\x00\x00\x00\x01", 4) + key +
                                                QByteArray("\x00\x00\x00\x01", 4) + key +
                                                QByteArray("\x00\x00\x00\x09\x00", 5) + huge;
    // The same layout with type 11, a QStringList, whose items are read in a different way from
    // those of a variant list.
    QTest::newRow("string list inside a value") << QByteArray("\x00\x00\x00\x01", 4) + key +
                                                       QByteArray("\x00\x00\x00\x01", 4) + key +
                                                       QByteArray("\x00\x00\x00\x0b\x00", 5) + huge;
    QTest::newRow("vector type inside a value")
        << QByteArray("\x00\x00\x00\x01", 4) + key + QByteArray("\x00\x00\x00\x01", 4) + key +
               QByteArray("\x00\x00\x00\x07\x00", 5) + huge; // QPolygon
}

void TestStringConversion::mapOfMapsWithFalseCountsReadsEmpty()
{
    QFETCH(QByteArray, bytes);
    // Starts as true, so the reader has to clear it; an empty map alone could also come from a
    // valid text.
    bool ok = true;
    const QVariant read =
        util::stringToVariant("QVariantMapMap", QString::fromLatin1(bytes.toBase64()), &ok);
    QVERIFY(!ok);
    QCOMPARE(read, QVariant::fromValue(QVariantMapMap()));
}

// Values of the kinds a settings file holds survive; lists and maps inside them too.
void TestStringConversion::mapOfMapsWithNestedValuesRoundTrips()
{
    QVariantMapMap map;
    // The inner list holds another list, so the reader has to follow values to more than one
    // level.
    map.insert("a", {{"list", QVariantList{1, "x", QVariantList{true}}},
                     {"texts", QStringList{"p", "q"}},
                     {"map", QVariantMap{{"k", 2.5}}},
                     {"bytes", QByteArray("\x01\x02", 2)},
                     {"none", QVariant()},
                     {"when", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)}});
    // An entry with an empty inner map must stay an entry: "b" may not vanish on the way.
    map.insert("b", {});
    bool ok = false;
    const QVariant read = util::stringToVariant(
        "QVariantMapMap", util::variantToString(QVariant::fromValue(map)), &ok);
    QVERIFY(ok);
    QCOMPARE(read.value<QVariantMapMap>(), map);
}

// A type without a converter is treated as an error of the calling code: it raises the assertion
// error and is not reported through the flag that serves for unreadable texts.
void TestStringConversion::unknownTypesFailTheAssertion()
{
    const QList<QVariant> unconvertible = {QVariant(), QVariant(qlonglong(5)),
                                           QVariant::fromValue(QStringMap({{"a", "b"}}))};
    for (const QVariant& value : unconvertible) {
        QVERIFY_EXCEPTION_THROWN(util::variantToString(value), exception::AssertionFailureError);
        // The name lookup still answers "text" for these values, so a name from it does not prove
        // that the value can be written.
        QCOMPARE(util::variantTypeName(value), QStringLiteral("text"));
    }
    QVERIFY_EXCEPTION_THROWN(util::stringToVariant("longlong", "5"),
                             exception::AssertionFailureError);
    // Type names are matched by case: "bool" is known and "Bool" is not.
    QVERIFY_EXCEPTION_THROWN(util::stringToVariant("Bool", "true"),
                             exception::AssertionFailureError);
}

void TestStringConversion::registryAndCanonicalNames()
{
    // These sizes are fixed on purpose of the check: adding or removing a converter or an alias
    // means changing the number here as well.
    QCOMPARE(util::stringConverterRegistry().size(), 26);
    QCOMPARE(util::typeNameAliases().size(), 27);
    // Two names for one type must lead to the same converter.
    QCOMPARE(util::stringConverterRegistry().value("float"),
             util::stringConverterRegistry().value("real"));

    // The canonical name is not always a way back to the same type. Reading under "stringmap"
    // gives a sorted QVariantMap, and a path, named "text" below, is read as plain text.
    QCOMPARE(util::variantTypeName(QVariant::fromValue(StringMap())), QStringLiteral("stringmap"));
    QCOMPARE(util::variantTypeName(QVariant::fromValue(type::Path())), QStringLiteral("text"));
    QCOMPARE(util::variantTypeName(QVariant::fromValue(type::Table())), QStringLiteral("table"));
    QCOMPARE(util::variantTypeName(QVariant(2.5)), QStringLiteral("real"));
    QCOMPARE(util::variantTypeName(QVariant::fromValue(ChoiceValue())), QStringLiteral("choice"));

    // A table held under Qt's own name for it converts like a table.
    const QVariant rows = QVariant::fromValue(QVector<QVector<QString>>{{"a"}});
    QCOMPARE(QString(rows.typeName()), TYPE_NAME_STRING_TABLE);
    QCOMPARE(util::variantToString(rows), QStringLiteral(R"([["a"]])"));
}

void TestStringConversion::vnString()
{
    const VnString text = util::toVnString(QStringLiteral("é/x"));
    // The length counts UTF-8 bytes and not characters: "é" takes the two bytes c3 a9, so three
    // characters make 4.
    QCOMPARE(text.length(), 4);
    QCOMPARE(QByteArray(text.constData(), text.length()), QByteArray("\xc3\xa9/x"));
    QCOMPARE(QByteArray(util::variantToVnString(true).constData()), QByteArray("true"));
}

QTEST_MAIN(TestStringConversion)
#include "tst_stringconversion.moc"
