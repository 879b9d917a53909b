/*
 * Checks how an error turns into readable text: the number selects a message, and named values
 * held in a VnMacro fill its gaps. The message table is covered first, then VnMacro's expansion
 * rules on their own. The remaining cases make sure that number and values stay together, yet
 * independent of the source, when an error is copied or sent in binary or text form.
 */
#include "VnError.h"
#include "VnMacro.h"

#include <QtTest>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

// "NAME=value" pairs into an error.
VnError errorWith(int number, const QStringList& values)
{
    VnError error;
    error.setNumber(number);
    for (const QString& pair : values) {
        // The split is at the first '=', so a value may contain more of them. Each pair needs one:
        // without it indexOf returns -1, and both name and value would become the whole text.
        const int eq = pair.indexOf('=');
        error.setValue(VnString(pair.left(eq)), VnString(pair.mid(eq + 1)));
    }
    return error;
}

} // namespace

class TestVnError : public QObject
{
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("message");
        // -1 is also the number of a newly constructed VnError.
        QTest::newRow("fresh number") << -1 << QStringList() << QByteArray("none");
        QTest::newRow("version placeholder")
            << 18 << QStringList{"VERSION=3"}
            << QByteArray("tcp comm version doesn't match - version: 3");
        QTest::newRow("size placeholder")
            << 3065 << QStringList{"SIZE=1024000"}
            << QByteArray("log file too large >1024000 bytes and has been truncated. please "
                          "refer to job log directory located on the supervisor for the "
                          "entire file.");
        // A placeholder without a value expands to nothing, while the text around it stays,
        // including the blank after the colon.
        QTest::newRow("missing value disappears")
            << 7 << QStringList() << QByteArray("couldn't write compressed length to header: ");
        // VERSION is set, but this message has no place for it, so the value leaves no trace.
        QTest::newRow("unrelated value ignored")
            << 8 << QStringList{"VERSION=9"} << QByteArray("couldn't write length to header: ");
        QTest::newRow("error text") << 11 << QStringList{"ERROR=Address already in use"}
                                    << QByteArray("udp bind fail: Address already in use");
        QTest::newRow("server number shares text")
            << 1048 << QStringList{"ERROR=x"} << QByteArray("udp bind fail: x");
        // Here the message consists of the ERROR value alone, with no fixed text around it.
        QTest::newRow("free text")
            << 100000 << QStringList{"ERROR=disk full"} << QByteArray("disk full");
        QTest::newRow("datagram blank") << 30 << QStringList() << QByteArray("blank message");
        QTest::newRow("no data") << 26 << QStringList() << QByteArray("no data in comm");
        QTest::newRow("refused connect")
            << 35 << QStringList() << QByteArray("unable to connect to host");
        QTest::newRow("worker") << 4072 << QStringList()
                                << QByteArray("Worker received duplicate job.");
        // These numbers share one fallback text. They include 0, values lying between numbers that
        // do have a message, such as 29 between 26 and 30, and 99999, just below the free text
        // number.
        for (int number : {29, 36, 41, 2053, 3062, 0, 46, 99999, 100002})
            QTest::newRow(qPrintable(QString("general %1").arg(number)))
                << number << QStringList() << QByteArray("general error");
    }

    void messages()
    {
        QFETCH(int, number);
        QFETCH(QStringList, values);
        QFETCH(QByteArray, message);
        QCOMPARE(text(errorWith(number, values).message()), message);
    }

    void freshErrorReadsNone()
    {
        VnError error;
        QCOMPARE(error.number(), -1);
        QCOMPARE(text(error.message()), QByteArray("none"));
    }

    void expansion_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expanded");
        // A name runs on while letters, digits or underscores follow, so the '!' ends it here.
        QTest::newRow("plain name")
            << QByteArray("failed: $ERROR!") << QByteArray("failed: timed out!");
        // Parentheses mark where the name ends, which allows a letter to follow directly. Without
        // them, as in the next row, "ERRORS" is read as one unknown name and vanishes.
        QTest::newRow("parenthesised") << QByteArray("$(ERROR)s") << QByteArray("timed outs");
        QTest::newRow("longer name unknown") << QByteArray("$ERRORS") << QByteArray();
        // A digit may start a name, so "$5" is an unknown placeholder and not a price.
        QTest::newRow("digit name unknown") << QByteArray("cost $5") << QByteArray("cost ");
        QTest::newRow("case counts") << QByteArray("[$error]") << QByteArray("[]");
        QTest::newRow("lone dollar at end") << QByteArray("a$") << QByteArray("a");
        // The first dollar has no name after it and disappears; the second starts a normal
        // placeholder.
        QTest::newRow("dollar before name") << QByteArray("a$$ERROR") << QByteArray("atimed out");
        // The end of the text closes the parenthesis, and the name read so far is still looked up.
        QTest::newRow("unclosed parenthesis") << QByteArray("x$(ERROR") << QByteArray("xtimed out");
        QTest::newRow("underscore name") << QByteArray("$MY_NAME.") << QByteArray("v.");
        QTest::newRow("no placeholders") << QByteArray("plain text") << QByteArray("plain text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void expansion()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expanded);
        VnMacro macro;
        macro.set("ERROR", "timed out");
        macro.set("MY_NAME", "v");
        QCOMPARE(text(macro.expand(VnString(input.constData(), input.size()))), expanded);
    }

    void setReplacesValue()
    {
        VnMacro macro;
        macro.set("ERROR", "first");
        macro.set("ERROR", "second");
        // Setting a known name replaces its value; a second entry would make the count 2.
        QCOMPARE(macro.count(), 1);
        QCOMPARE(text(macro.expand("$ERROR")), QByteArray("second"));
    }

    void copiesAreIndependent()
    {
        VnError original = errorWith(18, {"VERSION=3"});
        VnError copy(original);
        // Both parts of the copy are changed. The original must keep number 18 with version 3,
        // while the copy reads as number 31 with version 7.
        copy.setValue("VERSION", "7");
        copy.setNumber(31);
        QCOMPARE(text(original.message()),
                 QByteArray("tcp comm version doesn't match - version: 3"));
        QCOMPARE(text(copy.message()), QByteArray("udp comm version doesn't match - version: 7"));

        VnMacro replaced;
        // copy replaces the whole set, so this entry must be gone afterwards and find must return
        // null for it.
        replaced.set("OTHER", "x");
        replaced.copy(copy.values());
        QVERIFY(!replaced.find("OTHER"));
        QCOMPARE(text(*replaced.find("VERSION")), QByteArray("7"));
    }

    // Errors arrive from peers inside replies: number and values must survive both forms.
    void wireForms()
    {
        // The message for 3060 shows only ERROR, so SIZE is looked up separately at the end to
        // prove that it travelled too.
        VnError sent = errorWith(3060, {"ERROR=quota exceeded", "SIZE=12"});
        // data and size describe the buffer that encode has filled, so encode has to run before
        // decode reads them.
        sent.encode();
        VnError received;
        // The binary decode returns a status code to compare with VnDecodeOk, whereas
        // decodeFromText returns a plain bool.
        QCOMPARE(received.decode(sent.data(), sent.size()), int(VnDecodeOk));
        QCOMPARE(received.number(), 3060);
        QCOMPARE(text(received.message()), QByteArray("job submission denied - quota exceeded"));

        VnError fromText;
        QVERIFY(fromText.decodeFromText(sent.encodeToText()));
        QCOMPARE(fromText.number(), 3060);
        QCOMPARE(text(*fromText.values().find("SIZE")), QByteArray("12"));
    }
};

QTEST_APPLESS_MAIN(TestVnError)
#include "tst_vnerror.moc"
