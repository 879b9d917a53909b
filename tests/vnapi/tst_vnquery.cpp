/*
 * Checks the records that describe a query, from the sign that leads a field's text up to a whole
 * VnQuery, and the defaults of a job id and the text form of an order. Small records are built in
 * memory and read back through their getters. Encoded ones are compared with bytes that
 * WireBuilder puts together by hand, so a change in field numbers or field order fails here even
 * if encoder and decoder still agree with each other. Each slot builds its own records, so the
 * slots share no state and can run alone.
 */
#include "WireBuilder.h"

#include "VnField.h"
#include "VnFilter.h"
#include "VnJobId.h"
#include "VnOrder.h"
#include "VnQuery.h"

#include <QtTest>

namespace {

// Copies by length and not up to the first zero byte, so a comparison also sees stray bytes after
// the visible text.
QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

} // namespace

class TestVnQuery : public QObject
{
    Q_OBJECT

private slots:
    void fieldSign_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("sign");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("like") << QByteArray("~word") << QByteArray("~") << QByteArray("word");
        QTest::newRow("equal") << QByteArray("=5") << QByteArray("=") << QByteArray("5");
        QTest::newRow("greater") << QByteArray(">5") << QByteArray(">") << QByteArray("5");
        QTest::newRow("percent") << QByteArray("%a") << QByteArray("%") << QByteArray("a");
        // The sign uses up the whole input here, which leaves an empty name.
        QTest::newRow("star") << QByteArray("*") << QByteArray("*") << QByteArray();
        // A sign is one character long: "<=5" splits into "<" and "=5", and the "=" stays in the
        // name.
        QTest::newRow("less-equal keeps '='")
            << QByteArray("<=5") << QByteArray("<") << QByteArray("=5");
        QTest::newRow("plain word") << QByteArray("word") << QByteArray() << QByteArray("word");
        QTest::newRow("sign not first") << QByteArray("a~b") << QByteArray() << QByteArray("a~b");
        QTest::newRow("not a sign") << QByteArray("!x") << QByteArray() << QByteArray("!x");
        // constData() of a null QByteArray points to an empty C string, so the field is built from
        // "" and not from a null pointer.
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    }

    void fieldSign()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, sign);
        QFETCH(QByteArray, name);
        const VnField field(VnString(input.constData()));
        QCOMPARE(text(field.sign()), sign);
        QCOMPARE(text(field.name()), name);
    }

    void fieldSetTextKeepsSignWithoutOne()
    {
        VnField field(VnString(">3"));
        // Text without a sign replaces only the name, so ">3" becomes ">" with "7". The next call
        // brings its own sign, and "<9" replaces both parts.
        field.setText("7");
        QCOMPARE(text(field.sign()), QByteArray(">"));
        QCOMPARE(text(field.name()), QByteArray("7"));
        field.setText("<9");
        QCOMPARE(text(field.sign()), QByteArray("<"));
        QCOMPARE(text(field.name()), QByteArray("9"));
    }

    void filterConstructors()
    {
        const VnFilter bare("status");
        QCOMPARE(text(bare.sign()), QByteArray("="));
        QVERIFY(!bare.isNegated());
        // A filter built from a name alone has no values, not one empty value.
        QCOMPARE(bare.values().count(), 0);

        // The value's own sign stays with the value; the filter keeps "=".
        const VnFilter like("name", "~shot");
        QCOMPARE(text(like.sign()), QByteArray("="));
        QCOMPARE(like.values().count(), 1);
        QCOMPARE(text(like.values().at(0)->sign()), QByteArray("~"));
        QCOMPARE(text(like.values().at(0)->name()), QByteArray("shot"));
        const VnFilter plain("name", "shot");
        QCOMPARE(text(plain.values().at(0)->sign()), QByteArray());

        const VnFilter signed3("priority", ">", "50");
        QCOMPARE(text(signed3.sign()), QByteArray(">"));
        QCOMPARE(text(signed3.values().at(0)->name()), QByteArray("50"));

        // Copies are deep.
        VnFilter copy(like);
        // Changes the value inside the copy; the original must still read "shot", which fails if
        // both filters point to the same value object.
        copy.values().at(0)->setText("other");
        QCOMPARE(text(like.values().at(0)->name()), QByteArray("shot"));
    }

    void queryFieldOrder()
    {
        VnQuery query;
        query.fieldList().append(new VnField("id"));
        query.filterList().append(new VnFilter("user", "alice"));
        query.setLimit(200);
        query.setOrderBy("lastupdate DESC");
        const QByteArray body = WireBuilder::bodyOf(query);
        // The field list, number 2, is written before the filters, number 1, so the numbers on the
        // wire do not ascend.
        QCOMPARE(fieldNumbers(body), (QList<int>{2, 1, 3, 4}));
        // The body opens with the header of field 2 and then the class id 23 of the field list,
        // which together fill the first eight bytes.
        QCOMPARE(body.left(8), WireBuilder().header(2, VnWireObject).i32(23).bytes);
    }

    void queryDecodesAnyOrder()
    {
        VnFieldList names;
        names.append(new VnField("name"));
        names.append(new VnField("status"));
        VnFilterList filters;
        filters.append(new VnFilter("id", ">", "10"));
        // Puts the fields in the reverse of the order the encoder uses, 4, 3, 1, 2, so decoding
        // passes only if each field is placed by its number and not by its position.
        const QByteArray reversed = WireBuilder()
                                        .stringField(4, "id DESC")
                                        .int32Field(3, 7)
                                        .objectField(1, filters)
                                        .objectField(2, names)
                                        .message();
        VnQuery query;
        // QCOMPARE needs the same type on both sides, hence the cast of the enumerator to the int
        // that decode() is compared as.
        QCOMPARE(query.decode(reversed.constData(), reversed.size()), int(VnDecodeOk));
        QCOMPARE(query.fieldList().count(), 2);
        QCOMPARE(text(query.fieldList().at(1)->name()), QByteArray("status"));
        QCOMPARE(query.filterList().count(), 1);
        QCOMPARE(text(query.filterList().at(0)->sign()), QByteArray(">"));
        QCOMPARE(text(query.filterList().at(0)->values().at(0)->name()), QByteArray("10"));
        QCOMPARE(query.limit(), 7);
        QCOMPARE(text(query.orderBy()), QByteArray("id DESC"));

        // Same record as when written in its own order.
        QCOMPARE(WireBuilder::encoded(query), WireBuilder()
                                                  .objectField(2, names)
                                                  .objectField(1, filters)
                                                  .int32Field(3, 7)
                                                  .stringField(4, "id DESC")
                                                  .message());
    }

    void jobIdDefaults()
    {
        const VnJobId none;
        QCOMPARE(none.id(), -1);
        QCOMPARE(none.subId(), -1);
        VnJobId job(42);
        // Setting only the id leaves the sub id at its default of -1.
        QCOMPARE(job.subId(), -1);
        job.setSubId(3);
        QCOMPARE(WireBuilder::bodyOf(job), WireBuilder().int32Field(1, 42).int32Field(2, 3).bytes);
    }

    void orderTextKeyIsDigit()
    {
        VnOrder order;
        order.setText("host.processors=2");
        order.setAction(5);
        const QByteArray form = text(order.encodeToText());
        // The order's text is tagged with the digit 2 instead of a name. On failure the whole text
        // form is printed.
        QVERIFY2(form.contains("<2>host.processors=2</2>"), form.constData());
        QVERIFY(form.indexOf("<filter_list>") < form.indexOf("<2>"));
        QVERIFY(form.indexOf("<2>") < form.indexOf("<action>"));
    }
};

// Runs the slots without an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestVnQuery)
#include "tst_vnquery.moc"
