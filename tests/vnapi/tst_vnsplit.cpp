/*
 * Table-driven Qt tests of the functions that cut a text into pieces or tokens. A _data slot fills
 * a table of texts and expected lists, and Qt Test then runs the slot of the same name once per
 * row. The result is turned into a QStringList by pieces() and compared whole, so the number,
 * order and content of the pieces all count.
 */
#include "VnSplit.h"

#include <QtTest>

namespace {

QStringList pieces(const VnStringList& list)
{
    QStringList out;
    // The stored length is passed along, so an empty piece comes out as an empty string and still
    // counts in the comparison.
    for (int i = 0; i < list.count(); ++i)
        out << QString::fromUtf8(list.at(i)->constData(), list.at(i)->length());
    return out;
}

} // namespace

class TestVnSplit : public QObject
{
    Q_OBJECT

private slots:
    void splitList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Commas inside quotes or nested braces do not split. The blank after the splitting comma
        // goes, while the quotes and braces stay in the piece.
        QTest::newRow("quotes and braces")
            << "a = 'x, y', b = {1,{2,3}}" << QStringList{"a = 'x, y'", "b = {1,{2,3}}"};
        // The backslash keeps the second quote from closing the string, so the comma before y is
        // still quoted and only the last one splits.
        QTest::newRow("escaped quote") << "a=\"x\\\",y\",b" << QStringList{"a=\"x\\\",y\"", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        // Nothing is added after a final comma, whereas the next two rows keep an empty piece
        // before or between commas.
        QTest::newRow("trailing comma") << "a," << QStringList{"a"};
        QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
        QTest::newRow("blank piece") << "a, ,b" << QStringList{"a", "", "b"};
        QTest::newRow("trimmed") << " \ta \r\n" << QStringList{"a"};
    }

    void splitList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        VnStringList out;
        vn_split_list(VnString(text), out);
        QCOMPARE(pieces(out), expected);
    }

    void splitAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empties kept") << "a,,b," << "," << QStringList{"a", "", "b"};
        QTest::newRow("tabs") << "x\ty\t\tz" << "\t" << QStringList{"x", "y", "", "z"};
        // The empty text before the separator is a piece, the empty text after it is not.
        QTest::newRow("only separator") << "," << "," << QStringList{""};
    }

    void splitAt()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, expected);
        VnStringList out;
        // Any other separator goes in as its first character, so a row must give a non-empty one.
        if (separator == "\t")
            vn_split_tabs(VnString(text), out);
        else
            vn_split_at(VnString(text), separator.at(0).toLatin1(), out);
        QCOMPARE(pieces(out), expected);
    }

    void keyValueAndDot()
    {
        VnString key, value;
        // Blanks vanish from the whole key, but the value loses just its leading ones: "  5 "
        // becomes "5 ".
        QVERIFY(vn_split_key_value(VnString("max jobs =  5 "), key, value));
        QCOMPARE(QByteArray(key.constData()), QByteArray("maxjobs"));
        QCOMPARE(QByteArray(value.constData()), QByteArray("5 "));
        VnString k2, v2;
        // Without an equals sign the result is false, yet the key is still filled in.
        QVERIFY(!vn_split_key_value(VnString(" no equals "), k2, v2));
        QCOMPARE(QByteArray(k2.constData()), QByteArray("noequals"));
        QCOMPARE(v2.length(), 0);

        VnString head, tail;
        // The first dot splits; later dots stay in the tail.
        vn_split_at_dot(VnString("host.processors.count"), head, tail);
        QCOMPARE(QByteArray(head.constData()), QByteArray("host"));
        QCOMPARE(QByteArray(tail.constData()), QByteArray("processors.count"));
        VnString h2, t2;
        vn_split_at_dot(VnString("plain"), h2, t2);
        QCOMPARE(QByteArray(h2.constData()), QByteArray("plain"));
        QCOMPARE(t2.length(), 0);
    }

    void tokenizeExpression_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mixed") << "a>=3&&b!='x y'"
                               << QStringList{"a", ">=", "3", "&&", "b", "!=", "x y"};
        QTest::newRow("singles") << "!a & b | (c*d)"
                                 << QStringList{"!", "a", "&", "b", "|", "(", "c", "*", "d", ")"};
        QTest::newRow("comparisons") << "x<>y == z" << QStringList{"x", "<>", "y", "==", "z"};
        // An escaped quote loses its backslash, and '' yields an empty token instead of none.
        QTest::newRow("escapes and empty") << "\"a\\\"b\" ''" << QStringList{"a\"b", ""};
        QTest::newRow("ternary") << "a?b:c-1/2+3"
                                 << QStringList{"a", "?", "b", ":", "c", "-", "1", "/", "2", "+",
                                                "3"};
        QTest::newRow("unterminated string") << "'abc" << QStringList{"abc"};
    }

    void tokenizeExpression()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        VnStringList out;
        vn_tokenize_expression(VnString(text), out);
        QCOMPARE(pieces(out), expected);
    }

    void tokenizeList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // A comma inside an unbroken run belongs to it; set apart by blanks, as in the next row,
        // it is a token of its own.
        QTest::newRow("run keeps commas") << "a,b" << QStringList{"a,b"};
        QTest::newRow("spaced commas") << "a , b" << QStringList{"a", ",", "b"};
        // The outer braces are stripped like quotes, the inner pair is kept: {1,{2}} gives 1,{2}.
        QTest::newRow("quoted and braced")
            << "'x y' , {1,{2}} \"q\\\"\"" << QStringList{"x y", ",", "1,{2}", "q\""};
        QTest::newRow("parentheses") << "f(a) )" << QStringList{"f", "(", "a", ")", ")"};
        QTest::newRow("unclosed brace") << "{ab" << QStringList{"ab"};
    }

    void tokenizeList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        VnStringList out;
        vn_tokenize_list(VnString(text), out);
        QCOMPARE(pieces(out), expected);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_APPLESS_MAIN(TestVnSplit)
#include "tst_vnsplit.moc"
