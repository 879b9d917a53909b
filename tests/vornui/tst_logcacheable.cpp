// The job-log cache against the stand-in farm over loopback: instance files and their header,
// work sections, reloads from the files, and against a small log peer that counts size checks and
// whole fetches and can fail a fetch.
#include "../vornfarm/ClientFixture.h"

#include "cache/pack/LogCacheable.h"
#include "model/JobHistory.h"
#include "supervisor/record/VornJob.h"
#include "util/AssertionFailureError.h"

#include "Envelope.h"
#include "FrameParser.h"
#include "Model.h"
#include "RecordFields.h"
#include "Reply.h"

#include "VnHistory.h"
#include "VnLog.h"
#include "VnLogDirectory.h"

#include <QTcpServer>
#include <QWriteLocker>
#include <QtConcurrent>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using cache::pack::LogCacheable;
using namespace farmtest;

namespace {

// The header tests expect this 40-dash rule twice, above and below the "Job Instance" title. The
// header therefore takes three lines, and the tests skip them with mid(3).
const QString kRule(40, QLatin1Char('-'));

// A supervisor that knows one job with one instance whose log it can grow, and that counts the
// size checks ("len" 0) and whole fetches apart. It can drop the next whole fetch unanswered.
class LogPeer
{
public:
    // The constructor returns only once the port is known. The serving thread starts in the body,
    // after the flags, counters and mutex it uses have been initialised, and `bound` may be
    // captured by reference because get() holds this frame until the thread has set the value.
    LogPeer()
    {
        std::promise<quint16> bound;
        std::future<quint16> port = bound.get_future();
        m_thread = std::thread([this, &bound] { serve(bound); });
        m_port = port.get();
    }
    ~LogPeer()
    {
        // serve() looks at this flag between connections. An idle peer notices it within about 20
        // ms, while one in the middle of a request finishes that first, so join() can take longer.
        m_stop = true;
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    // Replaces the whole log instead of appending, so a test that grows it passes the old text
    // with the new text added. The lock keeps the serving thread from reading a half-changed log.
    void setLog(const QByteArray& log)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_log = log;
    }
    // Arms a single drop. Size checks leave it armed, and the first whole fetch uses it up.
    void dropNextFetch() { m_dropFetch = true; }
    int sizeChecks() const { return m_sizeChecks; }
    // Dropped fetches count too, because the counter goes up before the connection is aborted.
    int fetches() const { return m_fetches; }

private:
    // Runs on the peer's own thread with blocking socket calls and no event loop. The server is
    // created here because Qt sockets belong to the thread that makes them. Connections are
    // handled one at a time, with one request on each.
    void serve(std::promise<quint16>& bound)
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, and serverPort() then gives the real one to
        // the waiting constructor.
        server.listen(QHostAddress::LocalHost, 0);
        bound.set_value(server.serverPort());
        while (!m_stop) {
            // The short timeout brings the loop back to the m_stop test even when no client
            // connects.
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            vornfarm::FrameParser parser;
            // A frame may arrive in several pieces, so reading goes on until the parser has
            // enough, or until five seconds pass without new data.
            while (parser.state() == vornfarm::FrameParser::State::NeedMore &&
                   socket->waitForReadyRead(5000))
                parser.feed(socket->readAll());
            const auto request = vornfarm::Envelope::decodeMessage(parser.payload());
            const auto* command =
                request ? dynamic_cast<const VnCommand*>(request->content()) : nullptr;
            // Anything that does not decode to a command is closed without a reply and counted as
            // neither kind of request.
            if (!command)
                continue;
            // Stays empty when the command has no "len" filter, and such a request counts as a
            // whole fetch. Any length other than "0" is treated the same way and gets the full
            // text.
            QByteArray length;
            for (const VnFilter* filter : command->filterList()) {
                if (filter->name() == VnString("len") && !filter->values().isEmpty())
                    length = filter->values().at(0)->name().constData();
            }
            const bool sizeOnly = length == "0";
            ++(sizeOnly ? m_sizeChecks : m_fetches);
            // The order of the test matters: exchange() runs only for whole fetches, so a size
            // check arriving first cannot use up the drop. It also clears the flag, so the retry
            // is answered.
            if (!sizeOnly && m_dropFetch.exchange(false)) {
                socket->abort();
                continue;
            }
            auto logs = std::make_unique<VnLogList>();
            // Held to the end of this round, through building and sending the reply, so the size
            // and the text always come from the same log.
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const VnJobId* id : command->jobIdList()) {
                auto* log = new VnLog;
                log->setJobId(id->id());
                log->setSubId(id->subId());
                // The full size goes into both kinds of reply, which lets a client see growth
                // without receiving any text.
                log->setFullSize(m_log.size());
                if (!sizeOnly)
                    log->appendData(VnString(m_log.constData(), m_log.size()));
                logs->append(log);
            }
            vornfarm::Reply reply(request->tag(), std::move(logs));
            socket->write(vornfarm::FrameCodec::encodeFrame(
                vornfarm::Envelope::encode(reply, "02:00:7F:00:00:01", 530)));
            // With no event loop on this thread, the bytes must be pushed out here, before the
            // socket is destroyed at the end of the round.
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropFetch{false};
    std::atomic<int> m_sizeChecks{0};
    std::atomic<int> m_fetches{0};
    std::mutex m_mutex;
    QByteArray m_log;
};

// Fills the record by field number: 1 is the job, 2 the instance, 3 the comment and 5 the work
// name.
VnHistory* historyRecord(int job, int sub, const char* work, const char* comment)
{
    auto* record = new VnHistory;
    vornfarm::RecordFields::assign(*record, 1, int32_t(job));
    vornfarm::RecordFields::assign(*record, 2, int32_t(sub));
    vornfarm::RecordFields::assign(*record, 3, VnString(comment));
    vornfarm::RecordFields::assign(*record, 5, VnString(work));
    return record;
}

// frame5 and frame6 ran on instance 0, frame7 on instance 1.
model::JobHistory workHistory(int job)
{
    VnHistoryList list;
    // For job 1234 the first comment becomes "running subjob: 1234.0 on render01", so the job and
    // instance in the text agree with the record's own fields.
    const QByteArray prefix = "running subjob: " + QByteArray::number(job);
    list.append(historyRecord(job, 0, "frame5", prefix + ".0 on render01"));
    list.append(historyRecord(job, 0, "frame6", prefix + ".0 on render01"));
    list.append(historyRecord(job, 1, "frame7", prefix + ".1 on render02"));
    return model::JobHistory(list);
}

std::shared_ptr<type::VornJob> jobRecord(int id, int todo, const QList<int>& instances)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    job->todo = todo;
    for (int instance : instances) {
        type::VornSubJob subJob;
        subJob.id = instance;
        job->subJobs.append(subJob);
    }
    return job;
}

// An unreadable file gives "<missing>" instead of empty bytes, so a comparison can tell it from a
// file that exists but is empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The tests share one farm and one job, which initTestCase() sets up. init() puts the client's
// config and the log files back before every test and data row, so a test may change either
// freely.
class TestLogCacheable : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    int m_job = -1;

    // Asks the client library for the path under the farm's state folder, so the tests write where
    // the farm keeps its logs. Type 1 is read back through StandardOutput entries and type 2
    // through StandardError ones.
    QString farmLogFile(int instance, int type) const
    {
        return QString::fromUtf8(text(vn_job_log_file(
            VnString((m_farm->stateDir() + "/logs").toUtf8().constData()), m_job, instance, type)));
    }

    // Overwrites the file, so growing a log means passing its full new text. A failed QVERIFY
    // leaves only this helper: the test is marked as failed, but its caller carries on.
    void writeFarmLog(int instance, int type, const QByteArray& contents)
    {
        QFile file(farmLogFile(instance, type));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // Five lines without a final newline, holding one complete frame5 section on lines two to
    // four.
    QByteArray partExample() const
    {
        QByteArray log = "plain line one\n"
                         "[t] render01[7]: got work: J:frame5 - running\n"
                         "plain line three\n"
                         "[t] render01[7]: requesting work for: J.0\n"
                         "plain line five";
        // Replaces every capital J with the job id, giving "got work: 1234:frame5", so no other
        // word in the text may contain that letter.
        return log.replace("J", QByteArray::number(m_job));
    }

private slots:
    void initTestCase()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        {
            QWriteLocker locker(&m_farm->model().lock());
            // Fixes the id of the next job, because the expected paths and log lines spell out
            // 1234. The enclosing block gives the lock back before submit() makes the farm add a
            // job to the same model.
            m_farm->model().setNextJobId(1234);
        }
        m_job = submit(quint16(m_farm->ports().supervisor),
                       {newJob("logged", {"frame5", "frame6", "frame7"})})
                    .value(0);
        QCOMPARE(m_job, 1234);
        QWriteLocker locker(&m_farm->model().lock());
        VnJob& job = *m_farm->model().job(m_job);
        // The instances are added to the model by hand, so the tests need no worker to run the
        // job.
        for (int id : {0, 1}) {
            auto* instance = new VnSubjob;
            vornfarm::RecordFields::assign(*instance, 1, int32_t(id));
            vornfarm::RecordFields::assign(*instance, 3, VnString("localhost"));
            job.subjobs().append(instance);
        }
    }

    void cleanupTestCase()
    {
        m_client.detach();
        m_farm.reset();
    }

    void init()
    {
        // Tests using a LogPeer point the client at the peer's port. Writing the config again
        // brings the next test back to the farm.
        m_client.writeConfig(*m_farm);
        writeFarmLog(0, 1, partExample());
        writeFarmLog(1, 1, QByteArray());
        writeFarmLog(0, 2, "WARNING: low memory\n");
    }

    void instanceFilesHoldTheHeaderAndTheLog()
    {
        LogCacheable entry(jobRecord(m_job, 3, {0, 1}), workHistory(m_job),
                           LogCacheable::StandardOutput);
        const QString path = entry.instanceFilePath(0);
        QVERIFY(path.endsWith(QLatin1String("/vorn_1234.0.out")));
        const QByteArray stored =
            kRule.toUtf8() + "\n  Job Instance: 1234.0\n" + kRule.toUtf8() + "\n" + partExample();
        // The file is checked before any log is asked for, because building the entry already
        // fetches the logs and writes the files.
        QCOMPARE(fileBytes(path), stored);
        QCOMPARE(entry.getInstanceLog(0), QString::fromUtf8(stored).split(QLatin1Char('\n')));
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & 0077, 0);

        // an instance without output: no header, no file
        QVERIFY(entry.getInstanceLog(1).isEmpty());
        QVERIFY(!QFile::exists(entry.instanceFilePath(1)));
        QVERIFY(entry.getInstanceLog(7).isEmpty());

        LogCacheable errors(jobRecord(m_job, 3, {0, 1}), workHistory(m_job),
                            LogCacheable::StandardError);
        QVERIFY(errors.instanceFilePath(0).endsWith(QLatin1String("/vorn_1234.0.err")));
        // The text after the header ends in a newline, so splitting it leaves an empty last
        // element.
        QCOMPARE(errors.getInstanceLog(0).mid(3), QStringList({"WARNING: low memory", ""}));
        QCOMPARE(LogCacheable::cacheCategory(), QStringLiteral("JOB_LOG_CACHE"));
    }

    void workSections_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("instance");
        QTest::addColumn<QStringList>("lines");
        const QByteArray example = partExample();
        // A section runs from its "got work" line to the matching "requesting work" line, and the
        // text after that is left out. The result opens with an empty element in front of the "got
        // work" line.
        QTest::newRow("the Part's example")
            << example << "frame5" << 0
            << QStringList{"", "[t] render01[7]: got work: 1234:frame5 - running",
                           "plain line three", "[t] render01[7]: requesting work for: 1234.0"};
        // Here the work starts directly below the header, so the opening element is the header's
        // second rule instead of an empty string.
        QTest::newRow("work on the first line")
            << QByteArray("got work: 1234:frame5 - running\nrequesting work for: 1234.0\nafter")
            << "frame5" << 0
            << QStringList{kRule, "got work: 1234:frame5 - running", "requesting work for: 1234.0"};
        QTest::newRow("no end: to the end of the text")
            << QByteArray("a\ngot work: 1234:frame6 - running\nb\nc") << "frame6" << 0
            << QStringList{"", "got work: 1234:frame6 - running", "b", "c"};
        QTest::newRow("ran twice: the last one")
            << QByteArray("got work: 1234:frame6 - running\nx\nrequesting work for: 1234.0\n"
                          "got work: 1234:frame6 - running\ny\nrequesting work for: 1234.0\n")
            << "frame6" << 0
            << QStringList{"", "got work: 1234:frame6 - running", "y",
                           "requesting work for: 1234.0"};
        // The history places frame6 on instance 0, but this log has no line for it. The result is
        // a list with one empty string, unlike the truly empty lists of the next two rows.
        QTest::newRow("not run on this instance") << example << "frame6" << 0 << QStringList{""};
        QTest::newRow("instance without text") << example << "frame7" << 1 << QStringList{};
        QTest::newRow("unknown work") << example << "frame9" << 0 << QStringList{};
    }
    void workSections()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, work);
        QFETCH(int, instance);
        QFETCH(QStringList, lines);
        // The log must be in place before the entry is built, since the constructor fetches it.
        writeFarmLog(0, 1, log);
        LogCacheable entry(jobRecord(m_job, 3, {0, 1}), workHistory(m_job),
                           LogCacheable::StandardOutput);
        // Just the unknown work logs this message. QTest fails a test whose expected message never
        // comes, so the other rows must not announce it.
        if (work == QLatin1String("frame9"))
            QTest::ignoreMessage(QtDebugMsg, "no logs found for frame9 - returning empty log list");
        QCOMPARE(entry.getWorkLog(work, instance), lines);
    }

    void jobWithoutTodoHasNoSections()
    {
        LogCacheable entry(jobRecord(m_job, 0, {0, 1}), workHistory(m_job),
                           LogCacheable::StandardOutput);
        QTest::ignoreMessage(QtDebugMsg, "no logs found for frame5 - returning empty log list");
        QVERIFY(entry.getWorkLog(QStringLiteral("frame5"), 0).isEmpty());
        QCOMPARE(entry.getInstanceLog(0).size(), 8);
    }

    void workMissingFromTheHistoryGivesNothing()
    {
        LogCacheable entry(jobRecord(m_job, 3, {0}), workHistory(m_job),
                           LogCacheable::StandardOutput);
        entry.setHistory(model::JobHistory(VnHistoryList()));
        // the sections were indexed with the old history; the new one no longer knows the work
        QTest::ignoreMessage(QtDebugMsg, "work not found in workRanOnInstanceHistory");
        QVERIFY(entry.getWorkLog(QStringLiteral("frame5"), 0).isEmpty());
    }

    // Unchanged logs come back from the instance files, not the supervisor; a grown log is
    // fetched whole and its file rewritten.
    void reloadsFromFilesUntilALogGrows()
    {
        LogCacheable entry(jobRecord(m_job, 3, {0, 1}), workHistory(m_job),
                           LogCacheable::StandardOutput);
        const QString path = entry.instanceFilePath(0);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Text the farm never sent, so reading it back proves that the entry used the file.
            file.write("kept on disk");
        }
        // Drops what the entry holds in memory, so the next read has to go to the file.
        entry.unload();
        QCOMPARE(entry.getInstanceLog(0), QStringList{"kept on disk"});

        // Twelve bytes longer than before, which the next size check notices. The whole log is
        // fetched again and replaces the planted text.
        writeFarmLog(0, 1, partExample() + "\nmore output");
        QCOMPARE(entry.getInstanceLog(0).last(), QStringLiteral("more output"));
        QVERIFY(fileBytes(path).endsWith("plain line five\nmore output"));

        // The log has not grown since the last fetch, so the entry does not ask for it again and
        // returns a single line naming the missing file.
        QFile::remove(path);
        entry.unload();
        QCOMPARE(entry.getInstanceLog(0),
                 QStringList{QStringLiteral("Cache file missing (%1)").arg(path)});
    }

    void emptyInstanceListRequestsNothingMore()
    {
        LogPeer peer;
        m_client.writePorts(peer.port(), 0);
        LogCacheable entry(jobRecord(79, 3, {}), workHistory(79), LogCacheable::StandardOutput);
        QVERIFY(entry.getInstanceLog(0).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, "no logs found for frame5 - returning empty log list");
        QCOMPARE(entry.getWorkLog(QStringLiteral("frame5"), 0), QStringList());
        // One check each for the constructor, getInstanceLog() and getWorkLog().
        QCOMPARE(peer.sizeChecks(), 3);
        QCOMPARE(peer.fetches(), 0);
    }

    // Size checks carry no text; a whole fetch happens only at first, after growth, and after a
    // fetch that failed.
    void sizeChecksAndWholeFetches()
    {
        LogPeer peer;
        m_client.writePorts(peer.port(), 0);
        peer.setLog("first\n");
        LogCacheable entry(jobRecord(77, 1, {0}), workHistory(77), LogCacheable::StandardOutput);
        QCOMPARE(peer.sizeChecks(), 1);
        QCOMPARE(peer.fetches(), 1);
        QCOMPARE(entry.getInstanceLog(0).mid(3), QStringList({"first", ""}));
        // Three header lines, "first", and the empty string after its newline.
        QCOMPARE(entry.getInstanceLog(0).size(), 5);
        // The constructor and the two reads each checked the size. It stayed at 6 bytes, so the
        // fetch count is still 1.
        QCOMPARE(peer.sizeChecks(), 3);
        QCOMPARE(peer.fetches(), 1);

        peer.setLog("first\nsecond\n");
        QCOMPARE(entry.getInstanceLog(0).mid(3), QStringList({"first", "second", ""}));
        QCOMPARE(peer.fetches(), 2);
    }

    void failedFetchIsTriedAgain()
    {
        LogPeer peer;
        m_client.writePorts(peer.port(), 0);
        peer.setLog("rendered\n");
        // Armed before the entry exists, so the fetch that fails is the constructor's own.
        peer.dropNextFetch();
        LogCacheable entry(jobRecord(78, 1, {0}), workHistory(78), LogCacheable::StandardOutput);
        QCOMPARE(peer.fetches(), 1);
        // the size was seen but the log never arrived: it is fetched again, not hidden
        QCOMPARE(entry.getInstanceLog(0).mid(3), QStringList({"rendered", ""}));
        QCOMPARE(peer.fetches(), 2);
    }

    // A pool task and the GUI thread read one entry at once.
    void oneEntryFromSeveralThreads()
    {
        // Each task holds its own shared pointer, so the entry outlives this function if a failed
        // check leaves it while tasks are still running.
        auto entry = std::make_shared<LogCacheable>(jobRecord(m_job, 3, {0, 1}), workHistory(m_job),
                                                    LogCacheable::StandardOutput);
        // The expected lists are read before any task starts, so no other thread can affect them.
        const QStringList instance = entry->getInstanceLog(0);
        const QStringList work = entry->getWorkLog(QStringLiteral("frame5"), 0);
        QVector<QFuture<bool>> readers;
        for (int task = 0; task < 4; ++task)
            readers.append(QtConcurrent::run([entry, instance, work] {
                bool same = true;
                for (int round = 0; round < 10; ++round) {
                    // Unloading in every round makes the threads keep reloading the entry while
                    // others read it.
                    entry->unload();
                    same = same && entry->getInstanceLog(0) == instance &&
                           entry->getWorkLog(QStringLiteral("frame5"), 0) == work;
                }
                // The outcome is returned as a bool and checked on the test's thread, because
                // QVERIFY and QCOMPARE leave a function with a bare return, which this lambda
                // cannot do.
                return same;
            }));
        for (int round = 0; round < 10; ++round)
            QCOMPARE(entry->getWorkLog(QStringLiteral("frame5"), 0), work);
        for (QFuture<bool>& reader : readers)
            QVERIFY(reader.result());
    }

    // Last: a failed check installs the program's log handler, which takes debug messages from
    // the test's own.
    void missingJobFailsTheCheck()
    {
        // QTest runs the slots in the order they are declared, so this one has to stay at the end
        // of the class.
        QVERIFY_EXCEPTION_THROWN(
            LogCacheable(nullptr, workHistory(1), LogCacheable::StandardOutput),
            exception::AssertionFailureError);
    }
};

QTEST_MAIN(TestLogCacheable)
#include "tst_logcacheable.moc"
