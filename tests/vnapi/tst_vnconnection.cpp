/*
 * Exercises VnConnection against small peers on the loopback interface, along with the compression
 * it frames its data with and its choice of a local address. A test starts a peer, opens a
 * connection to its port, then compares the bytes on both sides or the error number and message.
 * For TCP the constructor connects, while UDP gets its socket with the first send. Malformed
 * frames and datagrams go out as raw bytes, so the receiving side is tested apart from the sending
 * one.
 */
#include "LoopbackPeer.h"
#include "StdoutCapture.h"
#include "VnCompress.h"
#include "VnConnection.h"
#include "platform/VnNetworkAdapter.h"

#include <QtTest>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Every socket here is bound to or sends to 127.0.0.1 only.

namespace {

using namespace vntest;

// An upper limit that keeps a hanging exchange from blocking the run; the timeout test lowers it
// for itself.
constexpr int kTestTimeoutMs = 5000;

// Copies at most six bytes and no more than were given, so an empty hardware text leaves the
// address as VnNetworkAdapter initialises it.
VnNetworkAdapter adapter(int index, VnNetworkAdapter::Type type, const char* description,
                         const QByteArray& hardware, const char* ip = "0.0.0.0")
{
    VnNetworkAdapter a;
    a.index = index;
    a.type = type;
    a.description = description;
    for (int i = 0; i < qMin(6, hardware.size()); ++i)
        a.hardware[i] = uchar(hardware[i]);
    a.ipAddress = ip;
    return a;
}

} // namespace

// Lets a vector of adapters be stored in a test data column and fetched again by type.
Q_DECLARE_METATYPE(std::vector<VnNetworkAdapter>)

class TestVnConnection : public QObject
{
    Q_OBJECT

private slots:
    void framedRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("one byte") << QByteArray("x");
        // The length is passed because the text starts with zero bytes, at which a plain literal
        // would end.
        QTest::newRow("message") << QByteArray("\x00\x00\x00\x01\x00\x01\x00\x01", 8);
        QTest::newRow("compressible 70000") << QByteArray(70000, 'a');
        // A fixed seed gives the same bytes on each run. They are taken from bit 16 upwards, since
        // the low bits of such a generator repeat after a short period and would make the data
        // compressible.
        QByteArray noise(300000, Qt::Uninitialized);
        quint32 seed = 12345;
        for (char& c : noise) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
        }
        QTest::newRow("incompressible 300000") << noise;
    }

    void framedRoundTrip()
    {
        QFETCH(QByteArray, payload);
        QByteArray received;
        qint32 wireLength = 0;
        QByteArray reply = payload;
        // The reply differs from the request, so data handed back from the sending side would not
        // pass for an answer.
        std::reverse(reply.begin(), reply.end());
        // The handler fills received and wireLength by reference, so they may be read only after
        // server.join().
        OneShotServer server([&](int fd) {
            received = readFrame(fd, &wireLength);
            writeAll(fd, frame(reply));
        });
        VnConnection connection("127.0.0.1", server.port(), VnConnection::Tcp, kTestTimeoutMs);
        QVERIFY(connection.isConnected());
        QCOMPARE(connection.peerAddress().toString() == VnString("127.0.0.1"), true);
        const int32_t sent = connection.send(payload.constData(), payload.size());
        int32_t length = 0;
        const std::unique_ptr<char[]> answer = connection.receive(length);
        server.join();
        QCOMPARE(received, payload);
        // In this mode send() returns the bytes put on the wire, header and compressed stream
        // together, and not the payload size.
        QCOMPARE(sent, wireLength);
        QVERIFY(answer);
        QCOMPARE(QByteArray(answer.get(), length), reply);
        // A number of -1 means that no error has been recorded.
        QCOMPARE(connection.error().number(), -1);
        QVERIFY(connection.close());
        QVERIFY(!connection.isConnected());
    }

    void malformedFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("message");
        const QByteArray hello = frame("hello world");
        // A frame is one version byte, two four-byte big-endian lengths (compressed, then plain)
        // and the zlib stream. The stream therefore starts at 1 + 4 + 4 = 9, and the rows below
        // put their own headers in front of it.
        const QByteArray helloStream = hello.mid(9);
        QTest::newRow("peer closes at once") << QByteArray() << 16 << QByteArray("blank message");
        QTest::newRow("version 3") << QByteArray("\x03") + hello.mid(1) << 18
                                   << QByteArray("tcp comm version doesn't match - version: 3");
        QTest::newRow("compressed length zero")
            << QByteArray(1, '\x02') + be32(0) + be32(11) << 20 << QByteArray("no data in comm");
        QTest::newRow("plain length zero")
            << QByteArray(1, '\x02') + be32(helloStream.size()) + be32(0) + helloStream << 20
            << QByteArray("no data in comm");
        // The lengths are signed: -5 is refused like zero and must not turn into a huge unsigned
        // size.
        QTest::newRow("negative compressed length")
            << QByteArray(1, '\x02') + be32(-5) + be32(11) << 20 << QByteArray("no data in comm");
        // The version byte is complete, but just two of the four length bytes arrive before the
        // peer closes.
        QTest::newRow("length field cut short")
            << QByteArray("\x02\x00\x00", 3) << 19
            << QByteArray("couldn't read tcp comm length: No data available");
        // The header is intact and promises three bytes more than the peer sends.
        QTest::newRow("body cut short")
            << hello.left(hello.size() - 3) << 41 << QByteArray("general error");
        // Refused for its size alone. If the body were read first, the outcome would be the
        // short-body error 41 and not 14.
        QTest::newRow("compressed length beyond the cap")
            << QByteArray(1, '\x02') + be32(0x7fffffff) + be32(11) + helloStream << 14
            << QByteArray("unable to allocate memory for network connection");
        // The plain length has a cap of its own, so a tiny stream can't announce 600 MiB and have
        // that much memory reserved.
        QTest::newRow("plain length beyond the cap")
            << QByteArray(1, '\x02') + be32(helloStream.size()) + be32(600 * 1024 * 1024) +
                   helloStream
            << 14 << QByteArray("unable to allocate memory for network connection");
        // Both lengths are plausible and the body is complete, so the failure comes from the
        // inflating itself.
        QTest::newRow("not a zlib stream") << QByteArray(1, '\x02') + be32(5) + be32(5) + "hello"
                                           << 21 << QByteArray("unable to uncompress data");
        QTest::newRow("inflates to less than announced")
            << QByteArray(1, '\x02') + be32(helloStream.size()) + be32(12) + helloStream << 21
            << QByteArray("unable to uncompress data");
        // The stream holds 11 bytes and 10 are announced. The output buffer has twice the
        // announced size, 20 bytes, so inflating succeeds and receive() has to notice the
        // difference in length itself.
        QTest::newRow("inflates to more than announced, within 2 x P")
            << QByteArray(1, '\x02') + be32(helloStream.size()) + be32(10) + helloStream << 21
            << QByteArray("unable to uncompress data");
    }

    void malformedFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QByteArray, message);
        OneShotServer server([&](int fd) { writeAll(fd, bytes); });
        VnConnection connection("127.0.0.1", server.port(), VnConnection::Tcp, kTestTimeoutMs);
        QVERIFY(connection.isConnected());
        // Starts at a value that no case expects, which shows that a failed receive sets the
        // length to 0 itself.
        int32_t length = 77;
        const std::unique_ptr<char[]> answer = connection.receive(length);
        server.join();
        QVERIFY(!answer);
        QCOMPARE(length, 0);
        QCOMPARE(connection.error().number(), error);
        QCOMPARE(text(connection.error().message()), message);
    }

    void refusedPort()
    {
        // bound but not listening: the system refuses the connect
        int port = 0;
        // Keeping the socket bound reserves the port, so no other program can start listening on
        // it during the test.
        const int fd = boundSocket(SOCK_STREAM, port);
        QVERIFY(port > 0);
        // The connect happens in the constructor and its failure is logged there, so capturing has
        // to begin before it.
        StdoutCapture log;
        VnConnection connection("127.0.0.1", port, VnConnection::Tcp, kTestTimeoutMs);
        const QByteArray logged = log.finish();
        ::close(fd);
        QVERIFY(!connection.isConnected());
        QCOMPARE(connection.error().number(), 35);
        QCOMPARE(text(connection.error().message()), QByteArray("unable to connect to host"));
        QVERIFY2(logged.endsWith("]: connect() host[127.0.0.1] port[" + QByteArray::number(port) +
                                 "] Connection refused\n"),
                 logged.constData());

        // Using the dead connection replaces the connect error 35 with error 3; error() reports
        // the latest failure and not the first.
        QCOMPARE(connection.send("x", 1), -1);
        QCOMPARE(connection.error().number(), 3);
        int32_t length = 0;
        QVERIFY(!connection.receive(length));
        QCOMPARE(text(connection.error().message()),
                 QByteArray("couldn't use nonactive connection"));
    }

    void emptyHost_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("tcp") << int(VnConnection::Tcp);
        QTest::newRow("raw tcp") << int(VnConnection::RawTcp);
        QTest::newRow("ssl tcp") << int(VnConnection::SslTcp);
    }

    void emptyHost()
    {
        QFETCH(int, transport);
        VnConnection connection(VnString(), 9, transport, kTestTimeoutMs);
        QVERIFY(!connection.isConnected());
        QCOMPARE(connection.error().number(), 32);
        QCOMPARE(text(connection.error().message()), QByteArray("host name unspecified"));
        // Zero is accepted next to -1, because send() on the SSL transport returns 0 even when the
        // connection stands.
        QVERIFY(connection.send("x", 1) <= 0);
    }

    void udpExchange()
    {
        UdpPeer peer;
        QVERIFY(peer.port > 0);
        VnConnection connection("127.0.0.1", peer.port, VnConnection::Udp, kTestTimeoutMs);
        QVERIFY(!connection.isConnected()); // the socket comes with the first send

        // Returns the payload size, 5, though 10 bytes travel: a version byte, a four-byte length
        // and the text, uncompressed. The framed TCP mode counts the whole frame instead.
        QCOMPARE(connection.send("hello", 5), 5);
        QVERIFY(connection.isConnected());
        int clientPort = 0;
        QCOMPARE(peer.receive(clientPort), QByteArray("\x02\x00\x00\x00\x05hello", 10));
        // a second send keeps the socket and so the local port
        QCOMPARE(connection.send("again", 5), 5);
        int secondPort = 0;
        // The literal is split because a hex escape takes in all hex digits that follow: in one
        // piece, "\x05a" would be read as a single character.
        QCOMPARE(peer.receive(secondPort), QByteArray("\x02\x00\x00\x00\x05"
                                                      "again",
                                                      10));
        QCOMPARE(secondPort, clientPort);

        // The client's port is known to the peer only from the datagrams above, so a reply is
        // possible only after a send.
        QVERIFY(peer.sendTo(clientPort, QByteArray("\x02\x00\x00\x00\x05world", 10)));
        int32_t length = 0;
        const std::unique_ptr<char[]> answer = connection.receive(length);
        QVERIFY(answer);
        QCOMPARE(QByteArray(answer.get(), length), QByteArray("world"));
        QCOMPARE(connection.port(), peer.port);
        QCOMPARE(text(connection.peerAddress().toString()), QByteArray("127.0.0.1"));
    }

    void malformedDatagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("length");
        QTest::newRow("version 3") << QByteArray("\x03\x00\x00\x00\x01x", 6) << 31 << 0;
        // The header takes five bytes and at least one byte of content must follow, so six is the
        // shortest datagram accepted.
        QTest::newRow("five bytes") << QByteArray("\x02\x00\x00\x00\x01", 5) << 30 << 0;
        QTest::newRow("three bytes") << QByteArray("\x02\x00\x00", 3) << 30 << 0;
        // 0xfffa announces 65530 bytes while one is present. It ends in error 29 with a length of
        // -1, not in error 30 like the last row, so the announced size is judged before it is
        // compared with the bytes received.
        QTest::newRow("length 65530") << QByteArray("\x02\x00\x00\xff\xfax", 6) << 29 << -1;
        QTest::newRow("length zero") << QByteArray("\x02\x00\x00\x00\x00x", 6) << 30 << 0;
        QTest::newRow("negative length") << QByteArray("\x02\xff\xff\xff\xffx", 6) << 30 << 0;
        // Announces 0x64 = 100 bytes and delivers 10; passing on the announced length would make a
        // caller read past the data.
        QTest::newRow("length beyond the bytes received")
            << QByteArray("\x02\x00\x00\x00\x64", 5) + QByteArray(10, 'x') << 30 << 0;
    }

    void malformedDatagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, error);
        QFETCH(int, length);
        UdpPeer peer;
        VnConnection connection("127.0.0.1", peer.port, VnConnection::Udp, kTestTimeoutMs);
        // The first send creates the socket and tells the peer which port to answer.
        QCOMPARE(connection.send("ping", 4), 4);
        int clientPort = 0;
        QVERIFY(!peer.receive(clientPort).isEmpty());
        QVERIFY(peer.sendTo(clientPort, datagram));
        int32_t received = 12345;
        QVERIFY(!connection.receive(received));
        QCOMPARE(received, length);
        QCOMPARE(connection.error().number(), error);
        if (error == 31)
            QCOMPARE(text(connection.error().message()),
                     QByteArray("udp comm version doesn't match - version: 3"));
        // the sender is only taken from a datagram that was accepted
        QCOMPARE(connection.port(), peer.port);
    }

    void udpWaitTimesOut()
    {
        UdpPeer peer;
        VnConnection connection("127.0.0.1", peer.port, VnConnection::Udp, kTestTimeoutMs);
        QCOMPARE(connection.send("ping", 4), 4);
        // Shortened after the send, so just the wait for an answer that never comes is limited to
        // 100 ms.
        connection.setTimeout(100);
        int32_t length = 0;
        QVERIFY(!connection.receive(length));
        QCOMPARE(connection.error().number(), 42);
        QCOMPARE(text(connection.error().message()), QByteArray("select read timeout"));
    }

    void rawTcp()
    {
        QByteArray request(300, 'q');
        QByteArray reply(5000, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, a prime, so it doesn't line up with buffers sized
        // in powers of two, and a lost or doubled block would show.
        for (int i = 0; i < reply.size(); ++i)
            reply[i] = char(i % 251);
        QByteArray received;
        OneShotServer server([&](int fd) {
            received = readExactly(fd, request.size());
            writeAll(fd, reply);
        });
        VnConnection connection("127.0.0.1", server.port(), VnConnection::RawTcp, kTestTimeoutMs);
        QVERIFY(connection.isConnected());
        // No header and no compression here: the count returned equals the size of the request.
        QCOMPARE(connection.send(request.constData(), request.size()), request.size());
        server.join(); // the reply is complete and the peer has closed
        int32_t length = 0;
        const std::unique_ptr<char[]> answer = connection.receive(length);
        QVERIFY(answer);
        QCOMPARE(QByteArray(answer.get(), length), reply);
        QCOMPARE(received, request);
    }

    void sslTransportsTransferNothing()
    {
        OneShotServer server([](int) {});
        VnConnection connection("127.0.0.1", server.port(), VnConnection::SslTcp, kTestTimeoutMs);
        QVERIFY(connection.isConnected());
        QCOMPARE(connection.send("x", 1), 0);
        int32_t length = 0;
        QVERIFY(!connection.receive(length));
    }

    void transportNames_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("1") << 1 << QByteArray("tcp");
        QTest::newRow("2") << 2 << QByteArray("udp");
        // 3 lies between valid numbers but stands for no transport, so it must not pick up a
        // neighbour's name.
        QTest::newRow("3") << 3 << QByteArray("unknown");
        QTest::newRow("4") << 4 << QByteArray("raw_tcp");
        QTest::newRow("5") << 5 << QByteArray("ssl_tcp");
        QTest::newRow("7") << 7 << QByteArray("ssl_raw_tcp");
        QTest::newRow("0") << 0 << QByteArray("unknown");
    }

    void transportNames()
    {
        QFETCH(int, transport);
        QFETCH(QByteArray, name);
        QCOMPARE(text(VnConnection::transportNameOf(transport)), name);
    }

    void stepWaits_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("frameStep");
        QTest::addColumn<int>("rawSend");
        // The values follow timeout / 5 for a frame step and timeout / 2 for a raw send, both with
        // a floor of 1000. A timeout of 30000 gives 6000 and 15000; with 4000 the fifth would be
        // 800 and is raised to 1000, while the half stays at 2000; with 500 both are raised.
        QTest::newRow("default") << 30000 << 6000 << 15000;
        QTest::newRow("floor") << 4000 << 1000 << 2000;
        QTest::newRow("short") << 500 << 1000 << 1000;
        QTest::newRow("discovery") << 100000 << 20000 << 50000;
    }

    void stepWaits()
    {
        QFETCH(int, timeout);
        QFETCH(int, frameStep);
        QFETCH(int, rawSend);
        QCOMPARE(VnConnection::frameStepWait(timeout), frameStep);
        QCOMPARE(VnConnection::rawSendWait(timeout), rawSend);
    }

    void macAddressChoice_data()
    {
        using A = VnNetworkAdapter;
        const QByteArray first = QByteArray::fromHex("aabbcc001122");
        const QByteArray second = QByteArray::fromHex("0a0b0c0d0e0f");
        QTest::addColumn<std::vector<VnNetworkAdapter>>("adapters");
        QTest::addColumn<QByteArray>("mac");
        // The list is walked to its end and each suitable adapter replaces the one before, so its
        // order decides.
        QTest::newRow("later qualifying adapter wins")
            << std::vector<A>{adapter(2, A::Ethernet, "eth0", first),
                              adapter(3, A::Wireless, "wlan0", second)}
            << QByteArray("0A:0B:0C:0D:0E:0F");
        // The word is matched without regard to case and anywhere in the description, so the
        // earlier eth0 keeps its place.
        QTest::newRow("virtual in any case never counts")
            << std::vector<A>{adapter(2, A::Ethernet, "eth0", first),
                              adapter(3, A::Ethernet, "Hyper-V VIRTUAL Ethernet", second)}
            << QByteArray("AA:BB:CC:00:11:22");
        // An address of six zero bytes doesn't replace a real one found earlier.
        QTest::newRow("zero address skipped")
            << std::vector<A>{adapter(2, A::Ethernet, "eth0", first),
                              adapter(3, A::Ethernet, "eth1", QByteArray(6, '\0'))}
            << QByteArray("AA:BB:CC:00:11:22");
        QTest::newRow("other types skipped") << std::vector<A>{adapter(2, A::Other, "tun0", first)}
                                             << QByteArray("00:00:00:00:00:00");
        QTest::newRow("none") << std::vector<A>{} << QByteArray("00:00:00:00:00:00");
    }

    void macAddressChoice()
    {
        QFETCH(std::vector<VnNetworkAdapter>, adapters);
        QFETCH(QByteArray, mac);
        QCOMPARE(text(VnConnection::macAddressOf(adapters).value()), mac);
    }

    void addressChoice()
    {
        using A = VnNetworkAdapter;
        // The index decides here and not the position: adapter 2 stands second in the list and
        // wins over 5 and 9. The choice of the hardware address, by contrast, goes by list order.
        // An empty list gives address 0.
        const std::vector<A> adapters{adapter(5, A::Ethernet, "eth1", "", "10.1.2.3"),
                                      adapter(2, A::Ethernet, "eth0", "", "192.168.7.9"),
                                      adapter(9, A::Wireless, "wlan0", "", "10.9.9.9")};
        QCOMPARE(text(VnConnection::addressOf(adapters).toString()), QByteArray("192.168.7.9"));
        QCOMPARE(VnConnection::addressOf({}).value(), 0u);
    }

    void localLookupsSkipLoopback()
    {
        // The adapters are those of the machine running the test, so the checks are limited to
        // properties that don't depend on its setup.
        std::vector<VnNetworkAdapter> adapters;
        QVERIFY(VnNetworkAdapter::listLocal(adapters));
        for (const VnNetworkAdapter& a : adapters) {
            QVERIFY2(!text(a.ipAddress).startsWith("127."), a.description.constData());
            QVERIFY(VnAddress::isDottedQuad(a.ipAddress));
        }
        const VnMacAddress mac = VnConnection::localMacAddress();
        QVERIFY(VnMacAddress::isValidText(mac.value()));
        QVERIFY(!text(VnConnection::localAddress().toString()).startsWith("127."));
    }

    // A stream that inflates far beyond four times its size, announced as it is, shorter and
    // longer: the bytes come back whole, and the length says what the stream held.
    void inflationRatios_data()
    {
        QTest::addColumn<int>("announced"); // percent of the real length
        QTest::addColumn<bool>("inflates");
        QTest::newRow("exact") << 100 << true;
        QTest::newRow("longer") << 150 << true;
        // Announcing 60 percent reserves 120 percent of the real size, which is enough; at 40
        // percent the buffer holds 80 percent and the call fails.
        QTest::newRow("a little shorter") << 60 << true; // within 2 x: the caller refuses it
        QTest::newRow("far shorter") << 40 << false;
    }

    void inflationRatios()
    {
        QFETCH(int, announced);
        QFETCH(bool, inflates);
        QByteArray plain;
        for (int i = 0; i < 200000; ++i)
            plain += "<work><name>" + QByteArray::number(i % 97) + "</name></work>";
        int32_t compressedLength = 0;
        const std::unique_ptr<char[]> stream =
            vn_compress(plain.constData(), plain.size(), compressedLength);
        QVERIFY(stream);
        // Secures the premise of the test: the data must shrink to less than an eighth, or the
        // rows would not cover high ratios.
        QVERIFY(compressedLength * 8 < plain.size());
        int32_t plainLength = int32_t(qint64(plain.size()) * announced / 100);
        const std::unique_ptr<char[]> back =
            vn_uncompress(plainLength, stream.get(), compressedLength);
        QCOMPARE(bool(back), inflates);
        if (inflates) {
            // plainLength goes in as the announced size and comes back as the real one, which lets
            // a caller compare the two.
            QCOMPARE(plainLength, plain.size());
            QVERIFY(QByteArray(back.get(), plainLength) == plain);
        }
    }

    // Checks the stream with Qt's own reader as well as with vn_uncompress. qUncompress expects a
    // four-byte big-endian length ahead of the zlib data, which is why be32() is put in front.
    void compression()
    {
        const QByteArray plain = QByteArray("farm ").repeated(1000);
        int32_t compressedLength = 0;
        const std::unique_ptr<char[]> stream =
            vn_compress(plain.constData(), plain.size(), compressedLength);
        QVERIFY(stream);
        QVERIFY(compressedLength > 0 && compressedLength < plain.size());
        // the standard zlib stream: what any peer's zlib reads
        QCOMPARE(qUncompress(be32(plain.size()) + QByteArray(stream.get(), compressedLength)),
                 plain);
        int32_t plainLength = plain.size();
        const std::unique_ptr<char[]> back =
            vn_uncompress(plainLength, stream.get(), compressedLength);
        QVERIFY(back);
        QCOMPARE(QByteArray(back.get(), plainLength), plain);
        // a buffer of twice the expected length cannot hold the stream
        int32_t tooSmall = plain.size() / 4;
        // A quarter of 5000 is 1250, and twice that is 2500, half of what the stream needs, so the
        // result is null and not a truncated text.
        QVERIFY(!vn_uncompress(tooSmall, stream.get(), compressedLength));
    }
};

QTEST_APPLESS_MAIN(TestVnConnection)
#include "tst_vnconnection.moc"
