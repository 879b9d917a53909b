// The client's selection and exchange against peers that answer wrongly, slowly or not at
// all, over loopback: a failed redirect of the cached supervisor ends the selection, a failed
// attempt leaves nothing in the reply, a whole exchange has a deadline, and log paging does
// not depend on the peer filling positions.
#include "LoopbackPeer.h"
#include "StdoutCapture.h"

#include "VnClient.h"
#include "VnCommand.h"
#include "VnConnection.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnHostname.h"
#include "VnJob.h"
#include "VnQuery.h"
#include "VnLimits.h"
#include "VnLog.h"
#include "VnMessage.h"
#include "VnPrivateFiles.h"
#include "VnRequests.h"
#include "VnStringList.h"
#include "VnUser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <utime.h>

using namespace vntest;

namespace {

void noSleep(int) {}

QByteArray encodedMessage(VnMessage& message)
{
    message.encode();
    return QByteArray(message.data(), message.size());
}

// A connection handler that reads the request and answers with the given reply.
LoopbackServer::Handler answering(std::function<QByteArray(const QByteArray& request)> reply)
{
    return [reply](int fd) {
        const QByteArray request = readFrame(fd);
        if (!request.isEmpty())
            writeAll(fd, frame(reply(request)));
    };
}

QByteArray redirectTo(const char* host, bool matchingType)
{
    VnMessage reply(VnReplyRedirect);
    reply.setContent(new VnHostname(VnString(host)));
    if (!matchingType)
        reply.setContentType(VnStringList::kClassId);
    return encodedMessage(reply);
}

// The position a log request asks for.
int64_t askedPosition(const QByteArray& request)
{
    VnMessage message;
    message.decode(request.constData(), request.size());
    int64_t position = -1;
    if (const auto* command = dynamic_cast<const VnCommand*>(message.content())) {
        for (const VnFilter* filter : command->filterList()) {
            if (filter->name() == VnString("pos") && filter->values().count() > 0)
                position = filter->values().at(0)->name().toInt64();
        }
    }
    return position;
}

} // namespace

class TestVnClientBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_configDir.isValid() && m_runtimeDir.isValid());
        qunsetenv("VN_SUPERVISOR");
        qunsetenv("VN_DOMAIN");
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        VnConnection::setBroadcastTargetForTests(VnAddress(VnString("127.0.0.1")));
        VnClient::setSleepFunction(noSleep);
    }

    void cleanupTestCase()
    {
        VnConnection::setBroadcastTargetForTests(VnAddress());
        VnClient::setSleepFunction(nullptr);
        vn_set_supervisor_host_override(VnString());
        vn_set_exchange_deadline(0);
    }

    void cleanup()
    {
        qunsetenv("VN_SUPERVISOR");
        vn_set_exchange_deadline(0);
    }

    void usableHostText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("usable");
        const QByteArray label63(63, 'a');
        const QByteArray name253 =
            label63 + '.' + label63 + '.' + label63 + '.' + QByteArray(61, 'b');
        QTest::newRow("dotted quad") << QByteArray("10.1.2.3") << true;
        QTest::newRow("one label") << QByteArray("render07") << true;
        QTest::newRow("labels") << QByteArray("node-3.farm.example") << true;
        QTest::newRow("inner double hyphen") << QByteArray("xn--bcher-kva") << true;
        QTest::newRow("63-byte label") << label63 + ".farm" << true;
        QTest::newRow("64-byte label") << QByteArray(64, 'a') + ".farm" << false;
        QTest::newRow("253 bytes") << name253 << true;
        QTest::newRow("254 bytes") << name253 + 'b' << false;
        QTest::newRow("trailing hyphen") << QByteArray("render-") << false;
        QTest::newRow("label ending in hyphen") << QByteArray("render-.farm") << false;
        QTest::newRow("leading hyphen") << QByteArray("-render") << false;
        QTest::newRow("empty label") << QByteArray("a..b") << false;
        QTest::newRow("leading dot") << QByteArray(".farm") << false;
        QTest::newRow("trailing dot") << QByteArray("farm.") << false;
        QTest::newRow("underscore") << QByteArray("render_07") << false;
        QTest::newRow("blank") << QByteArray("render 07") << false;
        QTest::newRow("option-like") << QByteArray("--help") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void usableHostText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, usable);
        QCOMPARE(VnClient::isUsableHostText(VnString(text.constData(), text.size())), usable);
    }

    // A redirect from the cached supervisor that cannot be followed ends the selection with a
    // failure, as one from a configured supervisor does: no discovery datagram goes out.
    void failedCachedRedirectEndsSelection_data()
    {
        QTest::addColumn<bool>("matchingType");
        QTest::newRow("content type mismatch") << false;
        QTest::newRow("redirect target down") << true;
    }

    void failedCachedRedirectEndsSelection()
    {
        QFETCH(bool, matchingType);
        // the redirect names the same loopback peer, which then closes without an answer
        LoopbackServer supervisor(
            {answering([&](const QByteArray&) { return redirectTo("127.0.0.1", matchingType); })},
            1);
        UdpPeer discovery; // stands where a discovery datagram would arrive
        writeConfig("supervisor_port = " + QByteArray::number(supervisor.port()) +
                    "\nvn_domain = testfarm\n");
        VnConnection::setBroadcastTargetForTests(VnAddress(VnString("127.0.0.1")));
        rebindDiscovery(discovery, supervisor.port());
        QVERIFY(writeCache("127.0.0.1"));

        VnClient client;
        client.setTimeout(1200);
        VnMessage request(VnTagJobs);
        VnMessage reply;
        QVERIFY(!client.send(request, reply));
        pollfd entry{discovery.fd, POLLIN, 0};
        QCOMPARE(::poll(&entry, 1, 0), 0); // nothing was broadcast
        QCOMPARE(readCache(), QByteArray("127.0.0.1"));
    }

    // An attempt that fails on its reply's tag leaves nothing behind: the next supervisor's
    // answer without content does not come back with the first one's content.
    void failedAttemptLeavesNothingInTheReply()
    {
        LoopbackServer supervisor({answering([](const QByteArray&) {
                                       VnMessage full(VnReplyConnectionLimit);
                                       auto* stale = new VnStringList;
                                       stale->append(new VnString("stale"));
                                       full.setContent(stale);
                                       return encodedMessage(full);
                                   }),
                                   answering([](const QByteArray&) {
                                       VnMessage bare(VnReplyPing);
                                       return encodedMessage(bare);
                                   })});
        writeConfig("supervisor_port = " + QByteArray::number(supervisor.port()) + "\n");
        qputenv("VN_SUPERVISOR", "127.0.0.1 127.0.0.1");
        VnClient client;
        client.setTimeout(5000);
        VnMessage request(VnTagPing);
        VnMessage reply;
        QVERIFY(client.send(request, reply));
        QCOMPARE(supervisor.accepted(), 2);
        QCOMPARE(reply.tag(), int32_t(VnReplyPing));
        QVERIFY(reply.content() == nullptr);
        QCOMPARE(reply.contentType(), 0);
    }

    // A reply that needs more memory than its decode budget is never taken in part: the
    // request fails, says why, and goes to no other supervisor (the first one answered).
    void cutReplyFailsTheRequest()
    {
        VnJobList sent;
        for (int i = 0; i < 4; ++i) {
            auto* job = new VnJob;
            job->setName(VnString(QByteArray(256 * 1024, char('a' + i)).constData()));
            sent.append(job);
        }
        const auto answer = answering([&sent](const QByteArray&) {
            VnMessage reply(VnTagJobs);
            reply.setContent(&sent);
            const QByteArray bytes = encodedMessage(reply);
            reply.setContent(nullptr);
            return bytes;
        });
        LoopbackServer supervisor({answer, answer});
        writeConfig("supervisor_port = " + QByteArray::number(supervisor.port()) + "\n");
        qputenv("VN_SUPERVISOR", "127.0.0.1 127.0.0.1");
        vn_set_decode_ceiling(2 << 20); // the four names take 4 MiB once read
        VnQuery query;
        VnJobList jobs;
        StdoutCapture capture(2);
        StdoutCapture libraryLog;
        const bool answered = vn_request_jobs(query, jobs);
        const QByteArray log = libraryLog.finish() + capture.finish();
        vn_set_decode_ceiling(0);
        QVERIFY(!answered);
        QCOMPARE(jobs.count(), 0);
        QCOMPARE(supervisor.accepted(), 1);
        QVERIFY2(log.contains("needs more memory to read than its size allows"), log);

        // the same reply within the default budget comes whole
        QVERIFY(vn_request_jobs(query, jobs));
        QCOMPARE(jobs.count(), 4);
        QCOMPARE(jobs.at(3)->name().length(), 256 * 1024);
    }

    // A peer that takes longer to handle a request than one step's wait (a fifth of the
    // time-out) is waited for: until its reply starts, the whole time-out.
    void slowAnswerIsWaitedFor()
    {
        LoopbackServer supervisor({[](int fd) {
            readFrame(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            VnMessage pong(VnReplyPing);
            writeAll(fd, frame(encodedMessage(pong)));
        }});
        VnClient client;
        client.setTimeout(5000);
        VnMessage request(VnTagPing);
        VnMessage reply;
        QVERIFY(client.sendToHost(VnString("127.0.0.1"), supervisor.port(), request, reply));
        QCOMPARE(reply.tag(), int32_t(VnReplyPing));
        QVERIFY(!client.requestUnanswered());
    }

    // A request that reached a supervisor whole and got no answer may have been carried out
    // there, which the caller can tell: one that must not be carried out twice is not sent
    // to the next supervisor; others are.
    void unansweredRequestIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("once");
        QTest::newRow("send once") << true;
        QTest::newRow("may repeat") << false;
    }

    void unansweredRequestIsNotSentAgain()
    {
        QFETCH(bool, once);
        LoopbackServer supervisor({[](int fd) {
                                       readFrame(fd);
                                       char byte;
                                       ::recv(fd, &byte, 1, 0); // until the client gives up
                                   },
                                   answering([](const QByteArray&) {
                                       VnMessage pong(VnReplyPing);
                                       return encodedMessage(pong);
                                   })});
        writeConfig("supervisor_port = " + QByteArray::number(supervisor.port()) + "\n");
        qputenv("VN_SUPERVISOR", "127.0.0.1 127.0.0.1");
        VnClient client;
        client.setTimeout(1000);
        client.setSendOnce(once);
        VnMessage request(VnTagPing);
        VnMessage reply;
        StdoutCapture capture;
        QCOMPARE(client.send(request, reply), !once);
        capture.finish();
        QCOMPARE(client.requestUnanswered(), once);
        QCOMPARE(supervisor.accepted(), once ? 1 : 2);
    }

    // A peer that sends one byte just within each step's wait is cut off by the exchange's
    // deadline: the set one, or by default a few times the request time-out.
    void slowPeerMeetsTheDeadline_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("set deadline") << 2000 << 1500 << 1500;
        QTest::newRow("default deadline") << 1000 << 0 << kVnExchangeTimeoutFactor * 1000;
    }

    void slowPeerMeetsTheDeadline()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, deadlineMs);
        QFETCH(int, expectedMs);
        LoopbackServer dribbler({[](int fd) {
            readFrame(fd);
            writeAll(fd, QByteArray(1, '\x02') + be32(400) + be32(400));
            for (int i = 0; i < 400; ++i) {
                pollfd entry{fd, POLLIN, 0};
                char probe;
                if (::poll(&entry, 1, 0) == 1 && ::recv(fd, &probe, 1, MSG_DONTWAIT) <= 0)
                    return; // the client gave up
                if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }});
        vn_set_exchange_deadline(deadlineMs);
        QCOMPARE(vn_exchange_deadline(timeoutMs), expectedMs);
        VnClient client;
        client.setTimeout(timeoutMs);
        VnMessage request(VnTagJobs);
        VnMessage reply;
        QElapsedTimer timer;
        timer.start();
        StdoutCapture capture;
        QVERIFY(!client.sendToHost(VnString("127.0.0.1"), dribbler.port(), request, reply));
        const QByteArray log = capture.finish();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= expectedMs - 100 && elapsed < expectedMs + 3000,
                 QByteArray::number(elapsed));
        QVERIFY(log.contains("ERROR: unable to receive from 127.0.0.1"));
    }

    // Paging ends at an empty page, not on positions the peer need not fill: a peer that
    // honours the position asked for but leaves every piece's position at 0 gives its whole log.
    void logPagingWithoutPositions()
    {
        const QByteArray whole = "0123456789abcdefghijKLMNO";
        std::vector<LoopbackServer::Handler> pages;
        for (int i = 0; i < 4; ++i) {
            pages.push_back(answering([whole](const QByteArray& request) {
                const int64_t asked = askedPosition(request);
                auto* logs = new VnLogList;
                auto* piece = new VnLog;
                piece->setJobId(7);
                piece->setSubId(0);
                const QByteArray page = whole.mid(int(asked), 10);
                piece->appendData(VnString(page.constData(), page.size()));
                logs->append(piece);
                VnMessage reply(VnTagStdoutLogs);
                reply.setContent(logs);
                return encodedMessage(reply);
            }));
        }
        LoopbackServer supervisor(pages);
        writeConfig("supervisor_port = " + QByteArray::number(supervisor.port()) + "\n");
        vn_set_supervisor_host_override("127.0.0.1");
        VnCommand command;
        command.jobIdList().append(new VnJobId(7));
        VnLogList logs;
        const bool ok = vn_request_stdout_logs(command, logs);
        vn_set_supervisor_host_override(VnString());
        QVERIFY(ok);
        QCOMPARE(supervisor.accepted(), 4); // three pages and the empty one
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), whole);
    }

private:
    void writeConfig(const QByteArray& content)
    {
        QFile file(QDir(m_configDir.path()).filePath("vn.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // older than any cache file written now
        const QByteArray path = QFile::encodeName(file.fileName());
        utimbuf past{time(nullptr) - 100, time(nullptr) - 100};
        QCOMPARE(::utime(path.constData(), &past), 0);
    }

    static VnString cacheName()
    {
        VnString name("supervisor_");
        name += vn_user_name();
        name += ".tmp";
        return name;
    }

    static bool writeCache(const char* host)
    {
        return vn_write_private_file(cacheName(), VnString(host));
    }
    static QByteArray readCache() { return text(vn_read_private_file(cacheName(), 256)); }

    // Discovery datagrams go to the supervisor port on loopback: listen there.
    static void rebindDiscovery(UdpPeer& peer, int port)
    {
        ::close(peer.fd);
        peer.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in address = loopback(port);
        QCOMPARE(::bind(peer.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        peer.port = port;
    }

    QTemporaryDir m_configDir;
    QTemporaryDir m_runtimeDir;
};

QTEST_APPLESS_MAIN(TestVnClientBounds)
#include "tst_vnclientbounds.moc"
