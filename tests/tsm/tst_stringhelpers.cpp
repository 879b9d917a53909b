/*
 * Pins the exact results of the text and map helpers in util by comparing them with literal
 * values. Qt Test runs the private slots in declaration order; a slot whose name ends in _data
 * fills a table, and its namesake then runs once per row, fetching the columns by name. No state
 * is shared between slots.
 */
#include "util/Constants.h"
#include "util/StringHelpers.h"

#include <QtTest>

class TestStringHelpers : public QObject
{
    Q_OBJECT

private slots:
    void quotes_data();
    void quotes();
    void escapes();
    void toIdentifier_data();
    void toIdentifier();
    void nonIdentifierCharactersAreTheAsciiRest();
    void capitalizeFirstLetter();
    void mapHelpers();
};

void TestStringHelpers::quotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("none") << "plain"
                          << "plain";
    QTest::newRow("double") << R"(say "hi")"
                            << "say ||INVERTED_COMMAS||hi||INVERTED_COMMAS||";
    QTest::newRow("single") << "it's"
                            << "it||INVERTED_COMMA||s";
    // The two markers meet in a run of four bars, which decoding has to split back into two
    // different quotes.
    QTest::newRow("both, adjacent") << R"("')"
                                    << "||INVERTED_COMMAS||||INVERTED_COMMA||";
    QTest::newRow("viewer template") << R"("{FRAME_FILEPATH}")"
                                     << "||INVERTED_COMMAS||{FRAME_FILEPATH}||INVERTED_COMMAS||";
}

void TestStringHelpers::quotes()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(util::encodeQuotes(text), encoded);
    QCOMPARE(util::decodeQuotes(encoded), text);
    QVERIFY(!util::encodeQuotes(text).contains('"'));
    QVERIFY(!util::encodeQuotes(text).contains('\''));
}

void TestStringHelpers::escapes()
{
    // Backslashes are doubled one by one: a single one becomes two and a pair becomes four, so a
    // pair is not taken for one that is already escaped.
    QCOMPARE(util::escapeBackslashes(R"(C:\a\\b)"), QStringLiteral(R"(C:\\a\\\\b)"));
    QCOMPARE(util::escapeDoubleQuotes(R"(a "b" c)"), QStringLiteral(R"(a \"b\" c)"));
}

void TestStringHelpers::toIdentifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Blanks turn into underscores, while the hyphen and the brackets vanish without a trace.
    QTest::newRow("job name") << "my job-name (final)"
                              << "my_jobname_final";
    QTest::newRow("letters beyond ASCII stay") << "café crème"
                                               << "café_crème";
    // Unlike a blank, a tab or line break leaves no underscore behind.
    QTest::newRow("control characters go") << QString("a\tb\nc") << "abc";
    QTest::newRow("empty") << ""
                           << "";
}

void TestStringHelpers::toIdentifier()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(util::toIdentifier(text), expected);
}

void TestStringHelpers::nonIdentifierCharactersAreTheAsciiRest()
{
    const QStringList& characters = util::nonIdentifierCharacters();
    // 128 ASCII codes less both letter cases, the digits and the underscore leave 65.
    QCOMPARE(characters.size(), 128 - 26 - 26 - 10 - 1);
    QCOMPARE(characters.first(), QString(QChar(0)));
    QCOMPARE(characters.last(), QString(QChar(127)));
    QVERIFY(!characters.contains("_"));
    QVERIFY(characters.contains(" "));
}

void TestStringHelpers::capitalizeFirstLetter()
{
    QCOMPARE(util::capitalizeFirstLetter("élan vital"), QStringLiteral("Élan vital"));
    QCOMPARE(util::capitalizeFirstLetter(""), QString());
}

void TestStringHelpers::mapHelpers()
{
    // The keys are given out of order because QMap iterates in key order, which the joined list
    // must follow.
    const QMap<QString, QString> map = {{"b", "2"}, {"a", "1"}, {"e", ""}, {"p", "%2"}};
    QCOMPARE(util::joinMapEntries(map, "="), (QStringList{"a=1", "b=2", "e=", "p=%2"}));
    // Key and separator look like QString::arg placeholders and must come out literally; filling a
    // template with chained arg() calls would replace them.
    QCOMPARE(util::joinMapEntries({{"%1", "x"}}, "%3"), QStringList{"%1%3x"});
    QCOMPARE(util::stringMapValue("a", map, "d"), QStringLiteral("1"));
    // A key that is present with an empty value gets the default too, just like a missing key.
    QCOMPARE(util::stringMapValue("e", map, "d"), QStringLiteral("d"));
    QCOMPARE(util::stringMapValue("missing", map, "d"), QStringLiteral("d"));
    QCOMPARE(util::listOrDefault({"x"}, 5), QVariant(QStringList{"x"}));
    QCOMPARE(util::listOrDefault({}, 5), QVariant(5));
}

// The class is declared in this source file, so the moc output is included below it.
QTEST_MAIN(TestStringHelpers)
#include "tst_stringhelpers.moc"
