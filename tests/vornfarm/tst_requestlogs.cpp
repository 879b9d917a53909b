// Job logs through the client library: paged from the stand-in supervisor, read straight from
// the log folder when it is reachable, and bounded against supervisors that page wrongly.
#include "ClientFixture.h"

#include "Envelope.h"
#include "FrameParser.h"
#include "Model.h"

#include "VnLog.h"
#include "VnLogDirectory.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWriteLocker>

#include <atomic>
#include <future>
#include <thread>

using namespace farmtest;

namespace {

// A supervisor that answers every log request with the same three bytes: at the position
// asked for, or always at 0, as a peer that ignores the position does. It counts the requests.
class FixedLogPeer
{
public:
    // Returns only after the thread has passed back its port through the promise, so port() is
    // valid as soon as the object exists.
    explicit FixedLogPeer(bool echoPosition)
        : m_echoPosition(echoPosition)
    {
        std::promise<quint16> bound;
        std::future<quint16> port = bound.get_future();
        // Started in the body, not in the initialiser list, because m_stop and m_requests are
        // declared after m_thread and must be initialised before serve() reads them. The promise
        // is a local of this constructor, so serve() must not use it once the value is set.
        m_thread = std::thread([this, &bound] { serve(bound); });
        m_port = port.get();
    }
    ~FixedLogPeer()
    {
        // The flag has to be set before the join, or serve() would never leave its loop. An idle
        // thread notices it within about 20 ms.
        m_stop = true;
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    // Counts only requests that could be decoded, not connections.
    int requests() const { return m_requests; }

private:
    // Runs entirely on the peer's thread, which has no event loop; that is why every step uses a
    // blocking waitFor call. Connections are handled one at a time, with one request each.
    void serve(std::promise<quint16>& bound)
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, which is then read back for the constructor.
        server.listen(QHostAddress::LocalHost, 0);
        bound.set_value(server.serverPort());
        while (!m_stop) {
            // The short timeout is what lets the loop look at m_stop again while no client
            // connects.
            if (!server.waitForNewConnection(20))
                continue;
            // The server would otherwise keep the socket as its child until it is destroyed; this
            // deletes it at the end of each round.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            vornfarm::FrameParser parser;
            // Collects data until the parser has a complete frame or rejects it, or until 5
            // seconds pass without new data. What was gathered is then decoded, and if that fails
            // the connection ends unanswered and uncounted.
            while (parser.state() == vornfarm::FrameParser::State::NeedMore &&
                   socket->waitForReadyRead(5000))
                parser.feed(socket->readAll());
            const auto request = vornfarm::Envelope::decodeMessage(parser.payload());
            if (!request)
                continue;
            // Counted before the answer is written, so a client that has its reply is already
            // included in requests().
            ++m_requests;
            socket->write(vornfarm::FrameCodec::encodeFrame(answer(*request)));
            // With no event loop to flush the socket, the bytes are pushed out here before
            // disconnecting.
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
        }
    }

    QByteArray answer(const VnMessage& request) const
    {
        // Stays 0 if the request carries no command or no "pos" value, which makes the answer
        // start at the beginning.
        int32_t asked = 0;
        if (const auto* command = dynamic_cast<const VnCommand*>(request.content())) {
            for (const VnFilter* filter : command->filterList()) {
                if (filter->name() == VnString("pos") && !filter->values().isEmpty())
                    asked = filter->values().at(0)->name().toInt();
            }
        }
        auto logs = std::make_unique<VnLogList>();
        auto* log = new VnLog;
        log->setJobId(1);
        log->setSubId(0);
        log->appendData("abc");
        // An echoing peer asked for position 3 claims that "abc" starts at 3; the other one says 0
        // whatever was asked. No full size is set in either case.
        log->setPos(m_echoPosition ? asked : 0);
        logs->append(log);
        vornfarm::Reply reply(request.tag(), std::move(logs));
        return vornfarm::Envelope::encode(reply, "02:00:7F:00:00:01", 530);
    }

    const bool m_echoPosition;
    std::thread m_thread;
    quint16 m_port = 0;
    // Atomic because two threads share them: the owner sets the flag that the thread reads, and
    // the thread raises the count that the owner reads.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};

// Numbers are padded to six digits so that all lines are equally long and each is different, which
// makes a lost or repeated page visible. With the tag "out" a line has 3 + 6 + 6 + 40 + 1 = 56
// bytes.
QByteArray logText(int lines, const char* tag)
{
    QByteArray text;
    for (int line = 0; line < lines; ++line)
        text += QByteArray(tag) + " line " + QByteArray::number(line).rightJustified(6, '0') +
                QByteArray(40, '.') + '\n';
    return text;
}

QByteArray filterValue(const VnCommand& command, const char* name)
{
    QByteArray value = "<none>";
    for (const VnFilter* filter : command.filterList()) {
        if (filter->name() == VnString(name) && !filter->values().isEmpty())
            value = text(filter->values().at(0)->name());
    }
    return value;
}

} // namespace

class TestRequestLogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    int m_job = -1;
    // Exactly the bytes in instance 0's log files, kept as the expected results. A case that
    // overwrites a file must put these back.
    QByteArray m_stdout;
    QByteArray m_stderr;

    // Takes the path from the library's own naming function, so that the test writes where the
    // library's naming expects the log. Type 1 is standard output and 2 standard error.
    QString logFile(int subId, int type) const
    {
        return QString::fromUtf8(text(vn_job_log_file(
            VnString((m_farm->stateDir() + "/logs").toUtf8().constData()), m_job, subId, type)));
    }

    // A failed QVERIFY returns from this helper only, though the test is still marked as failed.
    // The file is closed, and so flushed, when the function ends.
    static void write(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private slots:
    void initTestCase()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        // value(0) turns an empty result into 0, which the check below rejects, instead of
        // indexing into an empty list.
        m_job =
            submit(quint16(m_farm->ports().supervisor), {newJob("logged", {"1", "2"})}).value(0);
        QVERIFY(m_job > 0);
        {
            // instance 0 ran both frames; instance 1 has written nothing yet
            QWriteLocker locker(&m_farm->model().lock());
            // The running farm uses the same model, so the job is changed only while the write
            // lock is held; the lock ends with this block.
            VnJob& job = *m_farm->model().job(m_job);
            for (int id : {0, 1}) {
                auto* instance = new VnSubjob;
                vornfarm::RecordFields::assign(*instance, 1, int32_t(id));
                vornfarm::RecordFields::assign(*instance, 3, VnString("localhost"));
                job.subjobs().append(instance);
            }
            for (VnWork* item : job.agenda())
                vornfarm::RecordFields::assign(*item, 3, VnString("localhost"));
        }
        // more than one page of standard output
        m_stdout = logText(22000, "out");
        // 22000 lines of 56 bytes make 1232000, which is more than one page of 1024000 and less
        // than two, so the log takes two requests.
        QVERIFY(m_stdout.size() > 1024000 && m_stdout.size() < 2 * 1024000);
        m_stderr = "WARNING: low memory\nERROR: frame 2 failed: simulated failure\n";
        write(logFile(0, 1), m_stdout);
        write(logFile(0, 2), m_stderr);
    }

    void cleanupTestCase()
    {
        m_client.detach();
        m_farm.reset();
    }

    // Runs after every case and data row, undoing the log folder or the peer's ports that a case
    // wrote into the client's configuration.
    void cleanup() { m_client.writeConfig(*m_farm); }

    // Without "pos" and "len" the log comes in pages, joined into one log per instance; paging
    // stops at the end the log reports.
    void pagedToTheEnd()
    {
        // The client writes its paging filters into this command, which is why the last position
        // can be read from it afterwards.
        VnCommand command = commandOn({m_job});
        VnLogList logs;
        QVERIFY(vn_request_stdout_logs(command, logs));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), m_stdout);
        QCOMPARE(logs.at(0)->fullSize(), qint64(m_stdout.size()));
        QCOMPARE(text(logs.at(0)->host()), QByteArray("localhost"));
        QCOMPARE(logs.at(0)->subId(), 0);
        // the last page asked for began at the second page: nothing was asked past the end
        QCOMPARE(filterValue(command, "pos"), QByteArray("1024000"));
        QCOMPARE(filterValue(command, "len"), QByteArray("1024000"));

        VnCommand errors = commandOn({m_job});
        VnLogList errorLogs;
        QVERIFY(vn_request_stderr_logs(errors, errorLogs));
        QCOMPARE(text(errorLogs.at(0)->data()), m_stderr);
        QCOMPARE(errorLogs.at(0)->type(), 2);
    }

    // A caller's "len" means one exchange with the caller's own paging.
    void callerPages_data()
    {
        QTest::addColumn<QByteArray>("pos");
        QTest::addColumn<QByteArray>("len");
        QTest::addColumn<QByteArray>("expected");
        // m_stderr is already filled, since initTestCase() runs before any data function. Ten
        // bytes from offset 4 are "ING: low m".
        QTest::newRow("middle") << QByteArray("4") << QByteArray("10") << m_stderr.mid(4, 10);
        // A length of 0 fetches no text but still reports the full size.
        QTest::newRow("size only") << QByteArray("0") << QByteArray("0") << QByteArray();
        // A negative position counts back from the end and a length of -1 sets no limit, giving
        // the last nine bytes, " failure" and the newline.
        QTest::newRow("from the end") << QByteArray("-9") << QByteArray("-1") << m_stderr.right(9);
        // The log has 61 bytes, so 5000 lies beyond it; the result is an empty log, not a failure.
        QTest::newRow("past the end") << QByteArray("5000") << QByteArray("10") << QByteArray();
    }

    void callerPages()
    {
        QFETCH(QByteArray, pos);
        QFETCH(QByteArray, len);
        QFETCH(QByteArray, expected);
        VnCommand command = commandOn({m_job});
        command.filterList().append(new VnFilter("pos", VnString(pos.constData())));
        command.filterList().append(new VnFilter("len", VnString(len.constData())));
        VnLogList logs;
        QVERIFY(vn_request_stderr_logs(command, logs));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), expected);
        QCOMPARE(logs.at(0)->fullSize(), qint64(m_stderr.size()));
        // The client must leave the caller's two filters as they are and add none of its own.
        QCOMPARE(command.filterList().count(), 2);
    }

    // Without "len" the client does the paging itself and starts from 0, so the whole log arrives.
    // A negative start counts from the end only when the caller also gives "len", as in
    // callerPages().
    void negativeStartIsRewritten()
    {
        VnCommand command = commandOn({m_job});
        command.filterList().append(new VnFilter("pos", "-5"));
        VnLogList logs;
        QVERIFY(vn_request_stderr_logs(command, logs));
        QCOMPARE(text(logs.at(0)->data()), m_stderr);
        QCOMPARE(filterValue(command, "pos"), QByteArray("0"));
    }

    // Agenda items get their own sections of their instance's log; an unknown instance gets no
    // log, and an instance without output an empty one.
    void itemsAndInstances()
    {
        const QByteArray sections = "[t] localhost[7]: requesting work for: J.0\n"
                                    "[t] localhost[7]: got work: J:1 - running\n"
                                    "[t] localhost[7]: frame 1: rendering tile 1/4\n"
                                    "[t] localhost[7]: requesting work for: J.0\n"
                                    "[t] localhost[7]: got work: J:2 - running\n"
                                    "[t] localhost[7]: frame 2: rendering tile 1/4\n";
        const QByteArray job = QByteArray::number(m_job);
        QByteArray log = sections;
        // Replaces every capital J with the job's id, so the template must not use that letter for
        // anything else. For job 1 the last section begins with "got work: 1:2".
        log.replace("J", job);
        write(logFile(0, 1), log);
        write(logFile(-1, 15), job + "\t0\tlocalhost\t1\t1\n" + job + "\t0\tlocalhost\t2\t2\n");

        VnCommand command;
        auto* work = new VnWorkId;
        vornfarm::RecordFields::assign(*work, 1, int32_t(m_job));
        vornfarm::RecordFields::assign(*work, 2, VnString("2"));
        command.workIdList().append(work);
        // Instance 1 exists but has no log file, and 7 does not exist. Together with item 2 and
        // the unknown job 9999 that makes four requests, of which two return a log.
        for (int sub : {1, 7}) {
            auto* instance = new VnJobId(m_job);
            instance->setSubId(sub);
            command.jobIdList().append(instance);
        }
        command.jobIdList().append(new VnJobId(9999));
        VnLogList logs;
        QVERIFY(vn_request_stdout_logs(command, logs));
        // Puts the usual contents back before the comparisons, so that a mismatch does not leave
        // the altered file to later cases.
        write(logFile(0, 1), m_stdout);

        QCOMPARE(logs.count(), 2);
        QCOMPARE(text(logs.at(0)->workName()), QByteArray("2"));
        QCOMPARE(logs.at(0)->workId(), 2);
        QCOMPARE(logs.at(0)->subId(), 0);
        // The section starts at the "got work" line; going back 4 characters takes in its "[t] "
        // prefix. The "requesting work" line before it is not part of item 2.
        QCOMPARE(text(logs.at(0)->data()),
                 log.mid(log.indexOf("localhost[7]: got work: " + job + ":2") - 4));
        QCOMPARE(logs.at(1)->subId(), 1);
        QCOMPARE(logs.at(1)->fullSize(), qint64(0));
        QVERIFY(logs.at(1)->data().isEmpty());
    }

    // With the log folder reachable the client reads it and asks the supervisor nothing.
    void readFromTheFolder()
    {
        m_client.writeConfig(*m_farm, "client_logpath = " + QFile::encodeName(m_farm->stateDir()) +
                                          "/logs\n");
        // Cuts the connection for request 105, so a client that turned to the supervisor for
        // standard error would fail and log an error.
        QVERIFY(m_farm->set("fault.105", "close"));
        VnCommand command = commandOn({m_job});
        VnLogList logs;
        bool ok = false;
        const Output output = outputOf([&] { ok = vn_request_stderr_logs(command, logs); });
        QVERIFY(m_farm->set("fault.105", ""));
        QVERIFY(ok);
        QCOMPARE(output.logErrors(), QList<QByteArray>());
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), m_stderr);
        // Paging over the network would have left "pos" and "len" here.
        QCOMPARE(command.filterList().count(), 0);
    }

    // A supervisor that ignores the position sends the first page again: the repeat is not
    // joined and paging ends.
    void peerIgnoringThePosition()
    {
        FixedLogPeer peer(false);
        m_client.writePorts(peer.port(), 0);
        VnCommand command = commandOn({1});
        VnLogList logs;
        QVERIFY(vn_request_stdout_logs(command, logs));
        // The first answer is kept. The second request asks further on but gets position 0 again,
        // which ends the paging after two requests.
        QCOMPARE(peer.requests(), 2);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), QByteArray("abc"));
    }

    // A supervisor that never reports an end cannot keep the client paging for ever.
    void peerWithoutAnEnd()
    {
        FixedLogPeer peer(true);
        m_client.writePorts(peer.port(), 0);
        VnCommand command = commandOn({1});
        VnLogList logs;
        QVERIFY(vn_request_stdout_logs(command, logs));
        // The client's own page limit ends the loop, and the call still succeeds. Each page fits
        // the position asked for and is joined, so 4096 pages of 3 bytes give 12288.
        QCOMPARE(peer.requests(), 4096);
        QCOMPARE(logs.at(0)->data().length(), 3 * 4096);
    }
};

QTEST_MAIN(TestRequestLogs)
#include "tst_requestlogs.moc"
