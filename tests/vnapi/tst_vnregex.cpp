/*
 * Checks what VnRegex reports for a match: the result, the captured groups and the error text. The
 * cases in the table go through match(), while separate slots cover a pattern that does not
 * compile and one with more groups than are reported.
 */
#include "VnRegex.h"

#include <QtTest>

namespace {

// Converts by length from UTF-8, so that captures can be compared as one list, including their
// number.
QStringList texts(const VnStringList& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << QString::fromUtf8(list.at(i)->constData(), list.at(i)->length());
    return out;
}

} // namespace

class TestVnRegex : public QObject
{
    Q_OBJECT

private slots:
    void match_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QStringList>("captures");
        // The search is not anchored, so it skips the "z". The missed second group stays as an
        // empty entry, which keeps "c" in third place.
        QTest::newRow("middle group missed") << "(a)(x)?(c)"
                                             << "zac" << true << QStringList{"a", "", "c"};
        // Groups missed at the end get no entry: one capture comes back, not three.
        QTest::newRow("trailing groups missed") << "(a)(x)?(y)?"
                                                << "a" << true << QStringList{"a"};
        QTest::newRow("no groups") << "b+"
                                   << "abbbc" << true << QStringList{};
        QTest::newRow("no match") << "(q)"
                                  << "abc" << false << QStringList{};
        // The digits and colon take "12:", and the greedy group then gives back " -" and what
        // follows, leaving "0010".
        QTest::newRow("got work line") << "got work:\\s*\\d+:(.+)\\s+-"
                                       << "got work: 12:0010 - running\n"
                                       << true << QStringList{"0010"};
    }

    void match()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, subject);
        QFETCH(bool, matched);
        QFETCH(QStringList, captures);
        // With parentheses instead of braces, this line would declare a function.
        VnRegex regex{VnString(pattern)};
        VnStringList found;
        QCOMPARE(regex.match(VnString(subject), found), matched);
        QCOMPARE(texts(found), captures);
        QVERIFY(regex.errorText().isEmpty());
    }

    void compileErrorKeepsMessage()
    {
        VnRegex regex{VnString("(unclosed")};
        VnStringList found;
        found.add("kept");
        QVERIFY(!regex.match("unclosed", found));
        // A pattern that fails to compile leaves the caller's list as it was.
        QCOMPARE(found.count(), 1);
        QVERIFY(!regex.errorText().isEmpty());
    }

    void manyGroups()
    {
        // 40 groups: room for the first 33 only, all of which are reported.
        QString pattern;
        QString subject;
        for (int i = 0; i < 40; ++i) {
            pattern += "(.)";
            subject += QChar('a' + i % 26);
        }
        VnRegex regex{VnString(pattern)};
        VnStringList found;
        QVERIFY(regex.match(VnString(subject), found));
        QCOMPARE(found.count(), 33);
        // Entry 32 is the 33rd and last one reported; 32 % 26 is 6, so it holds "g".
        QCOMPARE(QByteArray(found.at(32)->constData()), QByteArray(1, char('a' + 32 % 26)));
    }
};

QTEST_APPLESS_MAIN(TestVnRegex)
#include "tst_vnregex.moc"
