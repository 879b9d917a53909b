#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QtTest>

namespace {

QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

} // namespace

class TestVnMessage : public QObject
{
    Q_OBJECT

private slots:
    void emptyRequestBytes()
    {
        VnMessage message(100);
        QCOMPARE(bytesOf(message),
                 hex("00 00 00 01"
                     " 00 01 00 01 00 00 00 64"                     // tag 100
                     " 00 02 00 03 00 00 00 00"                     // user
                     " 00 05 00 03 00 00 00 00"                     // domain
                     " 00 06 00 04 00 00 00 9b 00 00 00 08"         // mac address (155)
                     "   00 01 00 03 00 00 00 00"
                     " 00 04 00 01 00 00 00 00"                     // content type
                     " 00 07 00 01 00 00 02 12"                     // version 530
                     " 00 08 00 03 00 00 00 00 00 09 00 03 00 00 00 00"));
    }

    void contentRoundTrip()
    {
        VnStringList names;
        names.add("render07");
        {
            VnMessage request(117);
            request.setUser("alice");
            request.setContent(&names);
            QCOMPARE(request.contentType(), 55);
            const QByteArray bytes = bytesOf(request);

            VnMessage reply;
            QCOMPARE(reply.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
            QCOMPARE(reply.tag(), 117);
            QCOMPARE(QByteArray(reply.user().constData()), QByteArray("alice"));
            QCOMPARE(reply.contentType(), 55);
            auto* content = dynamic_cast<VnStringList*>(reply.content());
            QVERIFY(content);
            QCOMPARE(QByteArray(content->at(0)->constData()), QByteArray("render07"));
            // decoding again replaces the content with a fresh record
            reply.decode(bytes.constData(), bytes.size());
            QVERIFY(dynamic_cast<VnStringList*>(reply.content()));
            QCOMPARE(static_cast<VnStringList*>(reply.content())->count(), 1);
            request.setContent(nullptr); // the caller's record stays the caller's
            QCOMPARE(request.contentType(), 55);
        }
        QCOMPARE(names.count(), 1);
    }

    void unregisteredClassDropsTheRest()
    {
        VnMessage request(100);
        request.setVornDomain("farm");
        VnStringHash hash;
        request.setContent(&hash);
        QByteArray bytes = bytesOf(request);
        request.setContent(nullptr);
        // rewrite the content's class id (56) to 3, which no factory entry has
        const QByteArray field3 = hex("00 03 00 04 00 00 00 38");
        const int at = bytes.indexOf(field3);
        QVERIFY(at > 0);
        bytes.replace(at + 4, 4, hex("00 00 00 03"));
        VnMessage reply;
        reply.decode(bytes.constData(), bytes.size());
        QVERIFY(!reply.content());
        QCOMPARE(reply.tag(), 100);          // before the content: decoded
        QCOMPARE(reply.version(), 530);      // after it: defaults
        QCOMPARE(reply.vornDomain().length(), 0);
    }

    void factory()
    {
        QVERIFY(!VnMessage::createByClassId(0));
        QVERIFY(!VnMessage::createByClassId(3));
        VnPack* list = VnMessage::createByClassId(55);
        QVERIFY(list);
        QCOMPARE(list->classId(), 55);
        delete list;
    }
};

QTEST_APPLESS_MAIN(TestVnMessage)
#include "tst_vnmessage.moc"
