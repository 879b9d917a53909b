/*
 * Checks which discovery requests the farm answers over UDP and what the answer holds. Requests go
 * out either through the client library's VnConnection, when an answer is expected, or through
 * plain sockets, when silence is. Silence is proved by order: a request that must be answered
 * follows the one that must not. One test calls the responder directly without a socket, and the
 * tests at the end cover turning discovery off and binding it to all interfaces.
 */
#include "DiscoveryResponder.h"
#include "FarmFixture.h"
#include "FrameCodec.h"
#include "NetworkPolicy.h"
#include "Switches.h"

#include "VnDomain.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

using namespace farmtest;
using vornfarm::Farm;
using vornfarm::FrameCodec;

namespace {

// A discovery request as the client builds it: the domain in the envelope and the content.
QByteArray discoveryPayload(const char* domain, const char* region = "")
{
    VnDomain wanted(domain, region);
    VnMessage message(401);
    message.setVornDomain(domain);
    message.setVornRegion(region);
    message.setContent(&wanted);
    const QByteArray payload = encoded(message);
    // The content is a local of this function, so the message has to let go of it before either is
    // destroyed.
    message.setContent(nullptr);
    return payload;
}

// Plain sockets need the datagram framing added by hand; discover() hands VnConnection the bare
// payload instead.
QByteArray discoveryDatagram(const char* domain, const char* region = "")
{
    return FrameCodec::encodeDatagram(discoveryPayload(domain, region));
}

// Sent to the responder's own address: nothing here ever broadcasts.
struct Discovery
{
    // Stays null when sending fails or nothing arrives within 5000 ms; the sender fields are then
    // unset too.
    std::unique_ptr<VnMessage> reply;
    VnAddress sender;
    int senderPort = 0;
};

Discovery discover(quint16 port, const char* domain, const char* region = "")
{
    Discovery result;
    VnConnection connection("127.0.0.1", port, VnConnection::Udp, 5000);
    const QByteArray payload = discoveryPayload(domain, region);
    if (connection.send(payload.constData(), payload.size()) <= 0)
        return result;
    int32_t length = 0;
    const std::unique_ptr<char[]> bytes = connection.receive(length);
    if (!bytes)
        return result;
    result.reply = std::make_unique<VnMessage>();
    result.reply->decode(bytes.get(), length);
    result.sender = connection.peerAddress();
    result.senderPort = connection.port();
    return result;
}

} // namespace

// init() starts a farm with default test options for each test. Tests that need other options
// replace it and must read m_port again if they go on to send to it.
class TestDiscovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<Farm> m_farm;
    quint16 m_port = 0;

    // True when the first datagram goes unanswered: a second sender's answer arrives while
    // the first sender has nothing (the responder answers in order of arrival).
    bool unanswered(const QByteArray& first, const char* region = "")
    {
        // Two sockets have two ports, so each answer can be told apart by where it arrives. The
        // second request always asks for "vornfarm", so the farm must still answer to that domain,
        // and region must match the farm's own.
        QUdpSocket ignored;
        QUdpSocket answered;
        const QHostAddress local(QHostAddress::LocalHost);
        if (!ignored.bind(local, 0) || !answered.bind(local, 0))
            return false;
        ignored.writeDatagram(first, QHostAddress::LocalHost, m_port);
        answered.writeDatagram(discoveryDatagram("vornfarm", region), QHostAddress::LocalHost,
                               m_port);
        // If even the good request gets no answer, the result is false, so a farm that has stopped
        // answering cannot pass for one that ignores the first request.
        if (!answered.waitForReadyRead(5000))
            return false;
        return !ignored.hasPendingDatagrams();
    }

private slots:
    void init()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().discovery);
        // Discovery listens on UDP under the same number as the supervisor's TCP port.
        QCOMPARE(int(m_port), m_farm->ports().supervisor);
    }

    void cleanup() { m_farm.reset(); }

    // The answer has no content. The supervisor's address and port come from the sender of the
    // datagram, which is why they are checked along with the tag.
    void answersItsDomain()
    {
        const Discovery found = discover(m_port, "vornfarm");
        QVERIFY(found.reply);
        QCOMPARE(found.reply->tag(), 401);
        QVERIFY(!found.reply->content());
        QCOMPARE(text(found.sender.toString()), QByteArray("127.0.0.1"));
        QCOMPARE(found.senderPort, int(m_port));
        QCOMPARE(text(found.reply->macAddress().value()), QByteArray("02:00:7F:00:00:01"));
    }

    void replyTagSwitch()
    {
        QVERIFY(m_farm->set("discovery.reply_tag", "5"));
        QCOMPARE(discover(m_port, "vornfarm").reply->tag(), 5);
    }

    void otherDomainsGoUnanswered()
    {
        QVERIFY(unanswered(discoveryDatagram("elsewhere")));
        QVERIFY(unanswered(discoveryDatagram("")));
        // The framing is valid here but the payload does not decode, so this reaches the step
        // after unpacking.
        QVERIFY(unanswered(FrameCodec::encodeDatagram("not a message")));
        QVERIFY(!unanswered(discoveryDatagram("vornfarm"))); // the check itself can fail

        // While the domain is switched, unanswered() is no use, since its second request asks for
        // "vornfarm". Taking the switch back with an empty value makes the farm answer to its
        // original domain again.
        QVERIFY(m_farm->set("discovery.domain", "elsewhere"));
        QCOMPARE(discover(m_port, "elsewhere").reply->tag(), 401);
        QVERIFY(m_farm->set("discovery.domain", ""));
        QCOMPARE(discover(m_port, "vornfarm").reply->tag(), 401);
    }

    // Calls answer() directly, where an empty result means no reply is sent. The same message is
    // tried with tag 400 and then with 401 but no content. The last call shows that this responder
    // does answer a proper request.
    void requestsOtherThanDiscovery()
    {
        vornfarm::Switches switches;
        vornfarm::DiscoveryResponder responder(switches, "vornfarm", "", "02:00:7F:00:00:01");
        VnMessage message(400);
        message.setVornDomain("vornfarm");
        QVERIFY(responder.answer(FrameCodec::encodeDatagram(encoded(message))).isEmpty());
        // the envelope alone is no discovery request: the content names the domain
        message.setTag(401);
        QVERIFY(responder.answer(FrameCodec::encodeDatagram(encoded(message))).isEmpty());
        QVERIFY(!responder.answer(discoveryDatagram("vornfarm")).isEmpty());
    }

    void regionMustMatchWhenSet()
    {
        vornfarm::Options options = testOptions();
        options.region = "north";
        // The replacement farm gets a port of its own, so m_port is read again below.
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().discovery);
        QCOMPARE(discover(m_port, "vornfarm", "north").reply->tag(), 401);
        // The first request names the wrong region and the next one none; both must be ignored.
        // The "north" argument goes to the second request inside unanswered(), which needs it to
        // be answered.
        QVERIFY(unanswered(discoveryDatagram("vornfarm", "south"), "north"));
        QVERIFY(unanswered(discoveryDatagram("vornfarm"), "north"));
    }

    void discoveryCanBeOff()
    {
        vornfarm::Options options = testOptions();
        options.discovery = false;
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        // With discovery off the farm still runs, and -1 stands in place of a port number.
        QCOMPARE(m_farm->ports().discovery, -1);
    }

    // The real broadcast, which only the sandbox may send: its network has loopback only.
    void broadcastInsideTheSandbox()
    {
        if (qgetenv("VORNFARM_SANDBOX") != "1")
            QSKIP("runs inside vornfarm-sandbox only");
        // The environment variable alone is not enough: the interfaces are checked as well, before
        // anything is sent.
        QVERIFY2(vornfarm::NetworkPolicy::onlyLoopbackInterfaces(),
                 "not broadcasting: this network has more than loopback");
        vornfarm::Options options = testOptions();
        options.discoveryBind = "0.0.0.0";
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        VnConnection connection("", m_farm->ports().discovery, VnConnection::Udp, 5000);
        const QByteArray payload = discoveryPayload("vornfarm");
        QVERIFY(connection.send(payload.constData(), payload.size()) > 0);
        int32_t length = 0;
        const std::unique_ptr<char[]> bytes = connection.receive(length);
        QVERIFY(bytes);
        VnMessage reply;
        QCOMPARE(reply.decode(bytes.get(), length), int(VnDecodeOk));
        QCOMPARE(reply.tag(), 401);
        // No host was named when connecting, so the address can only have come from the farm's
        // answer.
        QCOMPARE(text(connection.peerAddress().toString()), QByteArray("127.0.0.1"));
    }

    // The counterpart of the broadcast test: it needs a machine with more than loopback and skips
    // elsewhere. The farm is built directly instead of through startFarm(), because a refused
    // start is the expected result here and startFarm() would log a warning.
    void wildcardOnlyWhereNothingLeaves()
    {
        vornfarm::Options options = testOptions();
        options.discoveryBind = "0.0.0.0";
        Farm farm(options);
        if (vornfarm::NetworkPolicy::onlyLoopbackInterfaces())
            QSKIP("only loopback interfaces here: the wildcard is allowed");
        QVERIFY(!farm.start());
        QCOMPARE(farm.startError(), Farm::StartError::BadOption);
        // The message has to name the refused address, so that whoever set the option can find it.
        QVERIFY(farm.errorString().contains("0.0.0.0"));
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
