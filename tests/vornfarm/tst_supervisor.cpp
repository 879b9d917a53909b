/*
 * Runs a farm in the test process and talks to its supervisor port over loopback TCP, checking
 * what a client gets back for each request tag and for each switch set on the farm. Every test
 * gets a farm of its own, so switches flipped with set() do not reach the next test. Requests go
 * out on three levels: request() and isAdmin() yield a decoded message, clientRequest() also
 * reports the client library's error code, and exchange() or plain sockets show raw bytes and
 * connection state. Tests change a switch first and then send, as they expect a change to show in
 * the next reply.
 */
#include "FarmFixture.h"
#include "ReplyTags.h"
#include "Users.h"

#include "VnConfig.h"
#include "VnError.h"
#include "VnHostname.h"
#include "VnIntro.h"
#include "VnOldError.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace farmtest;
using vornfarm::Farm;

namespace {

// Builds the one-entry list that tag 117 takes as its content, the entry being the user asked
// about.
VnStringList names(const char* name)
{
    VnStringList list;
    list.add(name);
    return list;
}

QByteArray firstText(const VnMessage& reply)
{
    const auto* list = dynamic_cast<const VnStringList*>(reply.content());
    return list && list->count() > 0 ? text(*list->at(0)) : QByteArray("<none>");
}

} // namespace

class TestSupervisor : public QObject
{
    Q_OBJECT

    std::unique_ptr<Farm> m_farm;
    // Read from the farm after each start, because the port belongs to that farm instance.
    quint16 m_port = 0;

    // Asks over the wire whether the user is an administrator. The answer is the text "1" or "0"
    // in the first list entry, which firstText() extracts.
    std::unique_ptr<VnMessage> isAdmin(const char* user)
    {
        VnStringList list = names(user);
        return request(m_port, 117, &list);
    }

private slots:
    // Qt Test calls this before each test function and each data row. A failed check here skips
    // the test itself, so tests may rely on a running farm and a port above zero.
    void init()
    {
        vornfarm::Options options = testOptions();
        // The one administrator known from the start. The other names used here, such as "alice",
        // fall back to the default mask.
        options.adminUsers = QStringList{"root-of-farm"};
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        QVERIFY(m_port > 0);
    }

    void cleanup() { m_farm.reset(); }

    void replyEnvelope()
    {
        VnStringList list = names("alice");
        VnMessage message(117);
        message.setUser("alice");
        message.setContent(&list);
        const QByteArray payload = encoded(message);
        // The list is a local object that the message only needed while being encoded, so it is
        // detached once the payload exists.
        message.setContent(nullptr);
        const RawReply raw = exchange(m_port, payload);
        QVERIFY(raw.closed);
        const auto reply = decodeReply(raw.bytes);
        QVERIFY(reply);
        QCOMPARE(reply->tag(), 117);
        QCOMPARE(reply->version(), 530);
        // The request carried the user "alice", but the reply does not echo it: user and domain
        // come back empty.
        QCOMPARE(text(reply->user()), QByteArray());
        QCOMPARE(text(reply->domain()), QByteArray());
        QCOMPARE(text(reply->macAddress().value()), QByteArray("02:00:7F:00:00:01"));
        QCOMPARE(reply->contentType(), VnStringList::kClassId);
    }

    void isAdminAnswer()
    {
        QCOMPARE(firstText(*isAdmin("root-of-farm")), QByteArray("1"));
        // Alice has no entry of her own yet, so this shows the answer for the default mask.
        QCOMPARE(firstText(*isAdmin("alice")), QByteArray("0"));
        // the mask decides: bit 30
        QVERIFY(m_farm->set("users.alice", "0x7FFFFFFF"));
        QCOMPARE(firstText(*isAdmin("alice")), QByteArray("1"));
        // 0x7FFFFFFF has bits 0 to 30 set and so includes the deciding bit. Writing the default
        // mask back must take the right away again.
        QVERIFY(m_farm->set("users.alice", QString::number(vornfarm::Users::kDefaultMask)));
        QCOMPARE(firstText(*isAdmin("alice")), QByteArray("0"));
        // the switch overrides the table both ways
        QVERIFY(m_farm->set("is_admin", "1"));
        QCOMPARE(firstText(*isAdmin("alice")), QByteArray("1"));
        QVERIFY(m_farm->set("is_admin", "0"));
        QCOMPARE(firstText(*isAdmin("root-of-farm")), QByteArray("0"));
        // With "auto" the user table decides again, so the administrator named in init() is back
        // to "1".
        QVERIFY(m_farm->set("is_admin", "auto"));
        QCOMPARE(firstText(*isAdmin("root-of-farm")), QByteArray("1"));
    }

    void isAdminWithoutNameIsInvalid()
    {
        VnStringList empty;
        // Covers a request with no content and one with an empty list. The casts give both
        // elements the type VnPack*, without which the braced list has no single element type to
        // deduce.
        for (VnPack* content : {static_cast<VnPack*>(nullptr), static_cast<VnPack*>(&empty)}) {
            const auto reply = request(m_port, 117, content);
            QVERIFY(reply);
            QCOMPARE(reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        }
    }

    // The second column tells whether the refusal must carry a VnError record or must come without
    // one. The tag of the reply is the same in all rows.
    void unknownTagsArePeerErrors_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("errorRecord");
        QTest::newRow("unassigned") << 12345 << true;
        QTest::newRow("zero") << 0 << true;
        // Tag 1001 is refused here because the request is sent without any content.
        QTest::newRow("ban without names") << 1001 << true;
        // senders that do not look at tag 4 must not find an error record where a list belongs
        QTest::newRow("hosts") << 101 << false;
        QTest::newRow("history") << 103 << false;
        QTest::newRow("stdout logs") << 104 << false;
        QTest::newRow("stderr logs") << 105 << false;
    }

    void unknownTagsArePeerErrors()
    {
        QFETCH(int, tag);
        QFETCH(bool, errorRecord);
        const ClientResult result = clientRequest(m_port, tag);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        const auto* error = dynamic_cast<const VnError*>(result.reply->content());
        // Checks both directions: a missing record fails the rows that expect one, and a record
        // fails the rows for list requests.
        QCOMPARE(error != nullptr, errorRecord);
        if (error) {
            QCOMPARE(error->number(), 3055);
            QCOMPARE(result.reply->contentType(), 175);
            QCOMPARE(text(error->message()), QByteArray("message invalid"));
        }
    }

    void ping()
    {
        ClientResult result = clientRequest(m_port, 400);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        auto* intro = dynamic_cast<const VnIntro*>(result.reply->content());
        QVERIFY(intro);
        // The intro is one text of nine fields separated by blanks: four fixed ones, one at index
        // 4 that is not compared, and the four ports from index 5 on.
        const QStringList fields = QString::fromUtf8(text(intro->values())).split(' ');
        const vornfarm::FarmPorts ports = m_farm->ports();
        QCOMPARE(fields.size(), 9);
        QCOMPARE(fields.mid(0, 4), (QStringList{"7.5-1", "100", "Linux", "vornfarm"}));
        QCOMPARE(fields.mid(5),
                 (QStringList{QString::number(ports.supervisor), QString::number(ports.worker),
                              QString::number(ports.proxy), QString::number(ports.recovery)}));

        QVERIFY(m_farm->set("version_text", "7.4-9"));
        result = clientRequest(m_port, 400);
        // The content belongs to the reply, so it has to be fetched again after each new request.
        intro = dynamic_cast<const VnIntro*>(result.reply->content());
        QVERIFY(intro);
        QVERIFY(text(intro->values()).startsWith("7.4-9 100 Linux vornfarm "));

        QVERIFY(m_farm->set("ping_content", "olderror"));
        // The changed version text must also appear in the older record type, which shows that
        // both forms draw on the same setting.
        result = clientRequest(m_port, 400);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        QCOMPARE(result.reply->contentType(), 52);
        const auto* oldError = dynamic_cast<const VnOldError*>(result.reply->content());
        QVERIFY(oldError);
        QVERIFY(text(oldError->value()).startsWith("7.4-9 "));

        QVERIFY(m_farm->set("ping_content", "none"));
        result = clientRequest(m_port, 400);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        QVERIFY(!result.reply->content());
        // An unknown value is refused by set() returning false.
        QVERIFY(!m_farm->set("ping_content", "banner"));
    }

    void replyVersionSwitch()
    {
        QVERIFY(m_farm->set("reply_version", "529"));
        QCOMPARE(isAdmin("alice")->version(), 529);
        // 530 is the normal version and 529 is accepted in its place, but 531 is refused. The
        // empty value then removes the override.
        QVERIFY(!m_farm->set("reply_version", "531"));
        QVERIFY(m_farm->set("reply_version", ""));
        QCOMPARE(isAdmin("alice")->version(), 530);
    }

    void forcedReplyTags()
    {
        // A setting for one tag wins over the wildcard: 117 gets 0, while 1001 has no entry of its
        // own and gets 3.
        QVERIFY(m_farm->set("reply_tag.*", "3"));
        QVERIFY(m_farm->set("reply_tag.117", "0"));
        auto reply = isAdmin("alice");
        QCOMPARE(reply->tag(), 0);
        QVERIFY(!reply->content());
        reply = request(m_port, 1001);
        QCOMPARE(reply->tag(), 3);
        QVERIFY(!m_farm->set("reply_tag.117", "9")); // not a tag a client acts on
        QVERIFY(m_farm->set("reply_tag.117", ""));
        // Clearing the entry for 117 uncovers the wildcard, so the reply has tag 3 and not its
        // ordinary 117.
        QCOMPARE(isAdmin("alice")->tag(), 3);
    }

    void configuration()
    {
        ClientResult result = clientRequest(m_port, 111);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), 111);
        QCOMPARE(result.reply->contentType(), 50);
        const auto* config = dynamic_cast<const VnConfig*>(result.reply->content());
        QVERIFY(config);
        QCOMPARE(text(config->name()), QByteArray("supervisor"));
        QCOMPARE(text(config->address().toString()), QByteArray("127.0.0.1"));
        const VnStringList names = config->optionList();
        QStringList listed;
        for (int i = 0; i < names.count(); ++i) {
            listed.append(QString::fromUtf8(text(*names.at(i))));
            QVERIFY(config->hasOption(*names.at(i))); // list and hash hold the same names
        }
        // The comparison includes the order of the options, so adding or moving one in the farm's
        // reply means changing this list too.
        QCOMPARE(listed, (QStringList{"supervisor_flags", "supervisor_port", "supervisor_logpath",
                                      "supervisor_logfile", "vn_domain", "vn_region", "Max_Jobs"}));
        QCOMPARE(text(config->option("supervisor_flags")), QByteArray("262144"));
        QCOMPARE(text(config->option("supervisor_port")), QByteArray::number(m_port));
        QCOMPARE(text(config->option("supervisor_logfile")),
                 (m_farm->stateDir() + "/logs/supelog").toUtf8());
        QCOMPARE(text(config->option("vn_domain")), QByteArray("vornfarm"));

        QVERIFY(m_farm->set("supervisor_flags", "0"));
        // The option is built from the current setting, so a second request must show the new
        // value without a restart.
        result = clientRequest(m_port, 111);
        config = dynamic_cast<const VnConfig*>(result.reply->content());
        QCOMPARE(text(config->option("supervisor_flags")), QByteArray("0"));
    }

    void redirect()
    {
        // Forces the reply to tag 100 to be a redirect. The target is a separate setting, which is
        // why the first reply has no content.
        QVERIFY(m_farm->set("reply_tag.100", "7"));
        ClientResult result = clientRequest(m_port, 100);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kRedirect));
        QVERIFY(!result.reply->content()); // nowhere to go yet

        QVERIFY(m_farm->set("redirect_host", "127.0.0.2"));
        result = clientRequest(m_port, 100);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kRedirect));
        QCOMPARE(result.reply->contentType(), 63);
        const auto* target = dynamic_cast<const VnHostname*>(result.reply->content());
        QVERIFY(target);
        QCOMPARE(text(target->host()), QByteArray("127.0.0.2"));
        QCOMPARE(target->port(), 0); // the client goes to its configured port
    }

    void blankAndMismatchedContent()
    {
        // The two faults are opposites: "blank" announces a list but sends none, while "mismatch"
        // sends a list but announces another type.
        QVERIFY(m_farm->set("fault.117", "blank"));
        auto reply = isAdmin("alice");
        QCOMPARE(reply->tag(), 117);
        QVERIFY(!reply->content());
        QCOMPARE(reply->contentType(), VnStringList::kClassId);

        QVERIFY(m_farm->set("fault.117", "mismatch"));
        reply = isAdmin("alice");
        QVERIFY(reply->content());
        QCOMPARE(reply->content()->classId(), VnStringList::kClassId);
        QVERIFY(reply->contentType() != VnStringList::kClassId);
    }

    // Pairs each way of spoiling a reply with the exact error code the client library must report
    // for it.
    void brokenReplies_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("clientError");
        QTest::newRow("truncate") << "truncate" << int(VnError::FrameBodyNotReceived);
        QTest::newRow("badversion") << "badversion" << int(VnError::TcpVersionMismatch);
        QTest::newRow("zerolen") << "zerolen" << int(VnError::NoData);
        QTest::newRow("badzlib") << "badzlib" << int(VnError::UncompressFailed);
        QTest::newRow("close") << "close" << int(VnError::BlankFrame);
        // the client gives up after its step wait (at least one second)
        QTest::newRow("silent") << "silent" << int(VnError::ReadWaitFailed);
    }

    void brokenReplies()
    {
        QFETCH(QString, fault);
        QFETCH(int, clientError);
        QVERIFY(m_farm->set("fault.117", fault));
        VnStringList list = names("alice");
        // The last argument keeps the client's wait short, which matters for the "silent" row,
        // where nothing ever arrives.
        const ClientResult result = clientRequest(m_port, 117, &list, 1000);
        QVERIFY(!result.reply);
        QCOMPARE(result.error, clientError);
        // the fault belongs to its tag only
        const ClientResult other = clientRequest(m_port, 12345);
        QVERIFY(other.reply);
        QCOMPARE(other.reply->tag(), int(vornfarm::ReplyTags::kPeerError));
    }

    void silentHoldsTheConnection()
    {
        QVERIFY(m_farm->set("fault.117", "silent"));
        VnStringList list = names("alice");
        // A plain socket is used because the connection has to stay open and unanswered while
        // other requests run.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(silent.waitForConnected(5000));
        silent.write(vornfarm::FrameCodec::encodeFrame(requestPayload(117, &list)));
        QVERIFY(silent.waitForBytesWritten(5000));
        // The silent connection still counts: with a limit of one, the next is refused.
        QVERIFY(m_farm->set("max_connections", "1"));
        // Refusal is an ordinary reply with its own tag, not a dropped connection, so it can be
        // decoded like any other.
        const auto refused = request(m_port, 12345);
        QVERIFY(refused);
        QCOMPARE(refused->tag(), int(vornfarm::ReplyTags::kConnectionLimit));
        QCOMPARE(silent.bytesAvailable(), qint64(0));
        QCOMPARE(silent.state(), QAbstractSocket::ConnectedState);
        // Once the client gives up the slot is free again.
        silent.abort();
        // The farm notices the closed connection only when it handles the socket event, so the
        // request is repeated until the slot is free.
        QTRY_COMPARE(request(m_port, 12345)->tag(), int(vornfarm::ReplyTags::kPeerError));
    }

    void connectionLimit()
    {
        QVERIFY(m_farm->set("max_connections", "2"));
        QTcpSocket first;
        QTcpSocket second;
        // These sockets connect but send nothing: an idle connection takes a slot just as a
        // pending request does.
        for (QTcpSocket* socket : {&first, &second}) {
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket->waitForConnected(5000));
        }
        QCOMPARE(request(m_port, 12345)->tag(), int(vornfarm::ReplyTags::kConnectionLimit));
        first.abort();
        second.abort();
        QTRY_COMPARE(request(m_port, 12345)->tag(), int(vornfarm::ReplyTags::kPeerError));
        // answered connections free their slot before the client sees the reply
        QVERIFY(m_farm->set("max_connections", "1"));
        // There is no retry here on purpose. If a slot were released only after the reply had
        // reached the client, one of these back-to-back requests would meet the limit and get
        // another tag than 117.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(isAdmin("alice")->tag(), 117);
    }

    void delayedReply()
    {
        QVERIFY(m_farm->set("delay_ms.117", "300"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(isAdmin("alice")->tag(), 117);
        QVERIFY(timer.elapsed() >= 300);
    }

    void malformedRequestsAreClosed()
    {
        // The length is given explicitly because the bytes contain zeros, at which a plain C
        // string would end. exchangeFrame() is handed the whole frame, while exchange() below
        // takes just a payload.
        RawReply raw = exchangeFrame(m_port, QByteArray("\x03\0\0\0\x01\0\0\0\x01x", 10));
        QVERIFY(raw.closed);
        QVERIFY(raw.bytes.isEmpty());
        // a frame whose payload is not a message
        raw = exchange(m_port, QByteArray("not a message"));
        QVERIFY(raw.closed);
        QVERIFY(raw.bytes.isEmpty());
    }

    void manyClientsAtOnce()
    {
        QVector<QTcpSocket*> sockets;
        VnStringList list = names("root-of-farm");
        const QByteArray frame = vornfarm::FrameCodec::encodeFrame(requestPayload(117, &list));
        // All connections are begun before any is waited for, and all requests are written before
        // any reply is read, so the farm has the 40 clients open together.
        for (int i = 0; i < 40; ++i) {
            // The parent deletes the socket if a failing check leaves the test early. Otherwise it
            // is deleted after its reply is checked.
            auto* socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            sockets.append(socket);
        }
        for (QTcpSocket* socket : sockets) {
            QVERIFY(socket->waitForConnected(5000));
            socket->write(frame);
        }
        for (QTcpSocket* socket : sockets) {
            QByteArray bytes;
            // Reads until the farm closes the connection or nothing comes for 10 seconds. The
            // readAll() after the loop picks up bytes that arrived together with the close.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->waitForReadyRead(10000))
                bytes += socket->readAll();
            bytes += socket->readAll();
            const auto reply = decodeReply(bytes);
            QVERIFY(reply);
            QCOMPARE(firstText(*reply), QByteArray("1"));
            delete socket;
        }
    }
};

// Sockets and timers need just an event loop, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
