// The supervisor against a careless or hostile peer on loopback: oversized and silent
// connections, modifications the farm must not take, replies that carry only what was asked,
// and commands that change nothing.
#include "ClientFixture.h"
#include "FarmFixture.h"
#include "FrameServer.h"
#include "JobActions.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "ReplyTags.h"
#include "WorkerActions.h"

#include "VnHistory.h"
#include "VnModifyCommand.h"
#include "VnOrder.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include <sys/resource.h>

#include <algorithm>

#include <csignal>

using namespace farmtest;

namespace {

// A figure of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
qint64 statusKiB(qint64 pid, const QByteArray& key)
{
    // Files under /proc report a size of 0, so the text is read whole and split rather than read
    // line by line up to atEnd().
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The colon keeps a key from matching a longer name that starts with it. From "VmRSS:
        // 5120 kB" what follows the colon is trimmed to "5120 kB", and the first word gives 5120.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the resident size now; false where the kernel refuses.
bool resetPeak(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

} // namespace

// Each test function, and each data row, gets a farm of its own from init(), so a changed setting
// or an exhausted id range does not reach the next one. Requests go through the supervisor's port
// as a peer would send them, while results are often read straight from the farm's model, which
// needs its lock because the farm works on it at the same time. The bomb test starts a second farm
// as a separate process.
class TestHostilePeer : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    // Read from the farm in init(), as the port may differ from one start to the next.
    quint16 m_port = 0;

    // Returns a copy, so the caller can look at the job after the lock is gone. An unknown id
    // gives a default VnJob, not an error.
    VnJob job(int id)
    {
        // Taken before the lookup and held until the copy is made, since the pointer refers to a
        // job inside the model.
        QReadLocker locker(&m_farm->model().lock());
        const VnJob* found = m_farm->model().job(id);
        return found ? *found : VnJob();
    }

    // Sends a modification in the name of me(). The new values travel in a whole job record, and
    // the column list says which of them are meant: a value set in the record without its column
    // being named is not a request to change it.
    std::unique_ptr<VnMessage> modify(int id, const VnJob& values, const QStringList& columns)
    {
        VnModifyCommand command;
        command.setJob(values);
        command.jobIdList().append(new VnJobId(id));
        for (const QString& column : columns)
            command.fieldList().append(new VnField(column.toUtf8().constData()));
        const QByteArray user = me().toUtf8();
        return request(m_port, JobActions::Modify, &command, user.constData());
    }

    // Gives 0 when there is no reply or its content is no VnResult, so a test for a refusal has to
    // compare with the named code.
    static int32_t resultError(const VnMessage* reply)
    {
        const auto* result = reply ? dynamic_cast<const VnResult*>(reply->content()) : nullptr;
        return result ? result->error().number() : 0;
    }

    // The -1 stands for "no result at all". Many tests expect an empty list as proof that nothing
    // was affected, and a lost reply must not pass for that.
    static QList<int> resultIds(const VnMessage* reply)
    {
        const auto* result = reply ? dynamic_cast<const VnResult*>(reply->content()) : nullptr;
        return result ? idsOf(result->jobIdList()) : QList<int>{-1};
    }

    using JobActions = vornfarm::JobActions;

private slots:
    // The port can be read only once the farm is running, hence the check in between.
    void init()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
    }

    void cleanup() { m_farm.reset(); }

    void oversizedRequestIsRefusedAtItsHeader_data()
    {
        QTest::addColumn<qint32>("streamLength");
        QTest::addColumn<qint32>("plainLength");
        const qint32 longest = vornfarm::FrameCodec::kMaxRequestLength;
        // The test sends 64 bytes after the header, so in this row the announced stream is
        // complete and the plain length alone is at fault. The next row turns this round: the
        // stream length is one too large and the plain length is harmless.
        QTest::newRow("plain past the longest request") << qint32(64) << longest + 1;
        QTest::newRow("stream past the longest request") << longest + 1 << qint32(64);
        // Each length is allowed, but together they are more than all requests may hold.
        static_assert(2LL * vornfarm::FrameCodec::kMaxRequestLength >
                      vornfarm::FrameServer::kRequestBudget);
        QTest::newRow("past what all requests may hold") << longest << longest;
    }

    void oversizedRequestIsRefusedAtItsHeader()
    {
        QFETCH(qint32, streamLength);
        QFETCH(qint32, plainLength);
        // A header that announces more than the farm takes, and a few bytes of its stream:
        // closed before anything is buffered or inflated.
        QByteArray frame(1, vornfarm::FrameCodec::kVersion);
        vornfarm::FrameCodec::appendInt32(frame, streamLength);
        vornfarm::FrameCodec::appendInt32(frame, plainLength);
        frame.append(QByteArray(64, '\0'));
        // Sent as raw bytes, since these headers are not ones that encodeFrame() would produce.
        const RawReply reply = exchangeFrame(m_port, frame);
        QVERIFY(reply.closed);
        // The connection ends without an error reply; the peer sees just the close.
        QVERIFY(reply.bytes.isEmpty());
        // The farm still answers.
        const auto ping = request(m_port, 400);
        QVERIFY(ping);
        QCOMPARE(ping->tag(), int(vornfarm::ReplyTags::kPingAnswer));
    }

    void idleAndHalfSentConnectionsAreClosed()
    {
        // Set before connecting, so that both sockets live under the short limit from the start.
        QVERIFY(m_farm->set("idle_timeout_ms", "300"));
        QTcpSocket idle, halfSent;
        for (QTcpSocket* socket : {&idle, &halfSent}) {
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket->waitForConnected(5000));
        }
        // Four of the nine header bytes: the version and three bytes of the stream length. No
        // length is known yet, so the limit has to cover a peer that stalls inside the header as
        // well as one that says nothing.
        halfSent.write(QByteArray("\x02\x00\x00\x01", 4));
        QVERIFY(halfSent.waitForBytesWritten(5000));
        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(halfSent.state(), QAbstractSocket::UnconnectedState, 20000);
        // Shows that the limit was waited for and the sockets were not just dropped. It is 50 ms
        // below the 300 set because the clock starts after the connections were made.
        QVERIFY(elapsed.elapsed() >= 250);
        // A request sent in time is answered as ever.
        QVERIFY(request(m_port, 400));
    }

    // Many peers at once, each sending in one write a frame of a few kilobytes that inflates
    // to a quarter of the request budget: every frame is charged at its header, before its
    // stream is kept or inflated, so the farm's peak stays within its budget plus a constant
    // however many such peers there are. The farm runs as its own process, with a lowered
    // budget, so that its memory is measured alone and the sizes suit CI.
    void compressedBombsStayWithinTheRequestBudget()
    {
        constexpr qint64 kMiB = 1024 * 1024;
        constexpr qint64 kBudget = 32 * kMiB;
        // 8 MiB each. Inflated together, 64 of them would take 512 MiB, far beyond the 32 + 48 =
        // 80 MiB the test allows. With its stream counted too, a fourth bomb no longer fits the
        // budget beside three others.
        constexpr int kInflated = int(kBudget / 4);
        constexpr int kPeers = 64;
        // What the farm may take beyond the budget whatever the number of peers: a read's
        // buffer, sockets, the handling of a request.
        constexpr qint64 kConstant = 48 * kMiB;

        // Declared before the process so that it is destroyed after it: if a check fails early,
        // QProcess first kills the farm and then the directory is removed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString portsFile = dir.filePath("ports.json");
        QProcess farm;
        farm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program's path comes from the environment; unset, it is empty and waitForStarted()
        // fails. Port 0 leaves the choice of a free port open, and the ports file tells which one
        // it became.
        farm.start(qEnvironmentVariable("VORNFARM_BIN"),
                   {"--port", "0", "--worker-port", "0", "--proxy-port", "0", "--recovery-port",
                    "0", "--tick-ms", "0", "--state-dir", dir.filePath("state"), "--ports-file",
                    portsFile, "--empty", "--set",
                    QStringLiteral("request_budget=%1").arg(kBudget)});
        QVERIFY(farm.waitForStarted());
        quint16 port = 0;
        // Evaluated again and again until a port is there. A file that is missing or half written
        // parses to an empty object, whose value is 0, and so counts as "not yet".
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(portsFile);
                if (file.open(QIODevice::ReadOnly))
                    port = quint16(QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value("supervisor")
                                       .toInt());
                return port > 0;
            }(),
            20000);
        // A full exchange before anything is measured, so the farm is known to be serving.
        QVERIFY(request(port, 400));
        const qint64 pid = farm.processId();

        const QByteArray bomb = vornfarm::FrameCodec::encodeFrame(QByteArray(kInflated, '\0'));
        // At most 64 KiB for 8 MiB is a ratio of 128 or more, so what inflating costs stands out
        // clearly from the bytes received.
        QVERIFY(bomb.size() < 64 * 1024);
        // Held by pointer because a QTcpSocket can be neither copied nor moved. All are connected
        // before the baseline is taken, so that opening them is not counted as growth from the
        // bombs.
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < kPeers; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(peers.back()->waitForConnected(5000));
        }
        const qint64 rssBefore = statusKiB(pid, "VmRSS");
        const bool peakReset = resetPeak(pid);
        // After a reset the peak starts at the resident size. Without one, VmHWM still holds the
        // start-up peak, and since it never falls, it is the figure that later growth has to be
        // measured from.
        const qint64 baseline = peakReset ? rssBefore : statusKiB(pid, "VmHWM");
        // Stops here when /proc could not be read, as a baseline of -1 would make the difference
        // below meaningless.
        QVERIFY(baseline > 0);
        // This queues the bombs on the sockets; the waits in the next loop push them out. Queuing
        // for all peers first brings the frames close together, which is what strains the budget.
        for (auto& peer : peers)
            peer->write(bomb);
        for (auto& peer : peers)
            QVERIFY(peer->waitForBytesWritten(5000) || peer->bytesToWrite() == 0);
        // Every one is closed: refused at its header, or taken and found to be no message.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(peers.begin(), peers.end(),
                                             [](const std::unique_ptr<QTcpSocket>& peer) {
                                                 return peer->state() ==
                                                        QAbstractSocket::UnconnectedState;
                                             }),
                                 60000);
        // A high-water mark can be read late: it still holds the highest point although the
        // buffers may be long gone. Both figures are in KiB.
        const qint64 peak = statusKiB(pid, "VmHWM");
        const qint64 grownMiB = (peak - baseline) / 1024;
        qInfo("farm: %lld MiB before %d bombs of %d MiB, peak %lld MiB (+%lld MiB; budget %lld "
              "MiB, peak measured %s)",
              baseline / 1024, kPeers, int(kInflated / kMiB), peak / 1024, grownMiB, kBudget / kMiB,
              peakReset ? "from the bombs on" : "since start-up");
        // The allowance in bytes is divided to match: 80 MiB are 81920 KiB.
        QVERIFY2(peak - baseline <= (kBudget + kConstant) / 1024,
                 qPrintable(QStringLiteral("the farm grew by %1 MiB").arg(grownMiB)));

        // The budget is whole again: a submission of more than half of it is taken.
        QStringList frames;
        // Enough frames to bring the payload past 16 MiB, at some 210 bytes a frame. The size is
        // checked below, so a more compact encoding would show up as a failure and not quietly
        // weaken the test.
        for (int frame = 1; frame <= 80000; ++frame)
            frames << QString::number(frame);
        VnJobList jobs;
        jobs.append(new VnJob(newJob("after the bombs", frames)));
        const QByteArray user = me().toUtf8();
        const QByteArray submission = requestPayload(200, &jobs, user.constData());
        // Were half of the budget or more still charged to the closed peers, this request could
        // not fit in what is left.
        QVERIFY2(submission.size() > kBudget / 2, qPrintable(QString::number(submission.size())));
        const auto reply = decodeReply(exchange(port, submission).bytes);
        QVERIFY(reply);
        QCOMPARE(resultIds(reply.get()).size(), 1);

        ::kill(pid_t(pid), SIGTERM);
        // A farm that does not end by itself after SIGTERM fails here; otherwise the destructor of
        // QProcess would kill it unnoticed.
        QVERIFY(farm.waitForFinished(20000));
    }

    // A request that is in is being handled: the idle limit, which is about silent peers,
    // does not close it however long the handling takes, and the client library waits for it.
    void slowRequestOutlastsTheIdleTimeout()
    {
        QVERIFY(m_farm->set("idle_timeout_ms", "200"));
        // The key ends in the request code, so the ping is what is slowed down: 1500 ms of
        // handling against an idle limit of 200 ms.
        QVERIFY(m_farm->set("delay_ms.400", "1500"));
        QElapsedTimer elapsed;
        elapsed.start();
        const RawReply raw = exchange(m_port, requestPayload(400));
        // Proves that the delay took effect. A ping answered at once would pass the checks below
        // without ever outlasting the limit.
        QVERIFY(elapsed.elapsed() >= 1400);
        const auto reply = decodeReply(raw.bytes);
        QVERIFY(reply);
        QCOMPARE(reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        // A time-out of 5 s gives steps of 1 s, shorter than the handling.
        const ClientResult client = clientRequest(m_port, 400, nullptr, 5000);
        QVERIFY2(client.reply, qPrintable(QString::number(client.error)));
        QCOMPARE(client.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        // A silent peer is still closed at the idle limit.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(idle.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 20000);
    }

    void connectionCapStaysBelowTheDescriptorLimit()
    {
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        // Also rules out a negative cap before the cast to the unsigned rlim_t below.
        QVERIFY(vornfarm::FrameServer::connectionCap() >= 16);
        // An unlimited process has no figure to compare with. Otherwise the cap must be strictly
        // lower, which leaves at least one descriptor for something other than connections.
        if (limit.rlim_cur != RLIM_INFINITY)
            QVERIFY(rlim_t(vornfarm::FrameServer::connectionCap()) < limit.rlim_cur);
    }

    void modifyRefusesWhatTheFarmKeeps_data()
    {
        // The column is the name sent in the request, the number is the same field for
        // RecordFields. The two must agree in each row, or the test would set one field and ask
        // for another.
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("value");
        QTest::newRow("status") << "status" << 6 << "999";
        QTest::newRow("owner") << "username" << 5 << "";
        QTest::newRow("todo") << "todo" << 20 << "5000";
        QTest::newRow("submitted") << "timesubmit" << 23 << "1";
        QTest::newRow("empty name") << "name" << 8 << "  ";
        QTest::newRow("no process group") << "pgrp" << 3 << "-4";
        QTest::newRow("huge notes") << "notes" << 57 << QString(70000, 'n');
    }

    void modifyRefusesWhatTheFarmKeeps()
    {
        QFETCH(QString, column);
        QFETCH(int, number);
        QFETCH(QString, value);
        // value(0) turns an empty list from a failed submission into 0, which the next line
        // catches.
        const int id = submit(m_port, {newJob("kept", {"1", "2"})}).value(0);
        QVERIFY(id > 0);
        const QString before = vornfarm::RecordFields::read(job(id), number).toText();
        VnJob values;
        bool isNumber = false;
        // Decides how the value is stored: "5000" and "-4" go in as numbers, while "", "  " and
        // the long notes do not parse and go in as text.
        const int asNumber = value.toInt(&isNumber);
        // The status is an object with a value of its own and is set through that, not through
        // assign().
        if (number == 6)
            values.status().setValue(asNumber);
        else if (isNumber)
            vornfarm::RecordFields::assign(values, number, int32_t(asNumber));
        else
            vornfarm::RecordFields::assign(values, number, VnString(value.toUtf8().constData()));
        // A good column beside it is not changed either: all or nothing.
        values.setPriority(42);
        // The good column comes first: a farm that applied columns one after the other would have
        // changed the priority before it met the bad one.
        const auto reply = modify(id, values, {"priority", column});
        QCOMPARE(resultError(reply.get()), JobActions::kModifyRefused);
        QCOMPARE(resultIds(reply.get()), QList<int>{});
        QCOMPARE(vornfarm::RecordFields::read(job(id), number).toText(), before);
        // Still the job's first priority, not the 42 that was sent.
        QCOMPARE(job(id).priority(), 100);
    }

    void modifyBringsNumbersIntoRange_data()
    {
        // Out-of-range numbers are moved to the nearest bound, such as -5 to 1 and 20000 to 9999.
        // The last row is the control: 77 has to arrive unchanged.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("kept");
        QTest::newRow("priority below") << 4 << -5 << 1;
        QTest::newRow("priority above") << 4 << 20000 << 9999;
        QTest::newRow("no cpus") << 12 << 0 << 1;
        QTest::newRow("retries below unset") << 52 << -9 << -1;
        QTest::newRow("negative delay") << 67 << -3 << 0;
        QTest::newRow("in range") << 4 << 77 << 77;
    }

    void modifyBringsNumbersIntoRange()
    {
        QFETCH(int, number);
        QFETCH(int, sent);
        QFETCH(int, kept);
        const int id = submit(m_port, {newJob("ranged")}).value(0);
        VnJob values;
        vornfarm::RecordFields::assign(values, number, int32_t(sent));
        // The last branch takes whatever number is left, so a row for a further field needs a
        // branch of its own here.
        const QString column = number == 4    ? "priority"
                               : number == 12 ? "cpus"
                               : number == 52 ? "retrywork"
                                              : "retrywork_delay";
        const auto reply = modify(id, values, {column});
        // The id in the result shows that the modification was accepted and adjusted, not refused.
        QCOMPARE(resultIds(reply.get()), QList<int>{id});
        QCOMPARE(vornfarm::RecordFields::read(job(id), number).toNumber(), qint64(kept));
    }

    void repliesCarryOnlyTheAskedColumns()
    {
        VnJob big = newJob("asked", {"1", "2", "3"});
        big.setNotes(QByteArray(5000, 'x').constData());
        QList<VnJob> jobs;
        for (int i = 0; i < 20; ++i)
            jobs << big;
        QCOMPARE(submit(m_port, jobs).size(), 20);
        // Returns the size of a query's reply. No fields means no choice of columns, which gives
        // the full records to compare with; jobsOut may be null when the size is all that is
        // wanted.
        const auto sizeOf = [this](const QStringList& fields, VnJobList* jobsOut) {
            VnQuery query;
            for (const QString& field : fields)
                query.fieldList().append(new VnField(field.toUtf8().constData()));
            const RawReply raw = exchange(m_port, requestPayload(100, &query));
            auto reply = decodeReply(raw.bytes);
            // The jobs are moved out because the reply that holds them ends with this call.
            if (reply && jobsOut)
                if (auto* list = dynamic_cast<VnJobList*>(reply->content()))
                    list->moveTo(*jobsOut);
            // The plain length, not the size on the wire: 5000 equal characters compress to almost
            // nothing, which would hide whether the notes were sent.
            return vornfarm::FrameCodec::int32At(raw.bytes, 5);
        };
        VnJobList picked;
        const int all = sizeOf({}, nullptr);
        const int two = sizeOf({"name", "priority"}, &picked);
        // The notes alone are 20 * 5000 = 100000 bytes, so a reply without them is easily less
        // than a tenth of the full one.
        QVERIFY2(two * 10 < all, qPrintable(QStringLiteral("%1 of %2").arg(two).arg(all)));
        QCOMPARE(picked.count(), 20);
        QCOMPARE(text(picked.at(3)->name()), QByteArray("asked"));
        QCOMPARE(picked.at(3)->priority(), 100);
        // The id comes along without being asked for, so the caller can tell the records apart.
        QVERIFY(picked.at(3)->id() > 0);
        QVERIFY(vornfarm::RecordFields::read(*picked.at(3), 57).toText().isEmpty()); // not asked
    }

    void orderingIsFollowedOrRefused_data()
    {
        // Column names must match in case while the direction need not: "lastupdate desc" passes
        // and "ID DESC" does not.
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("column and direction") << "id DESC" << true;
        QTest::newRow("lower-case direction") << "lastupdate desc" << true;
        QTest::newRow("column alone") << "priority" << true;
        QTest::newRow("mis-cased column") << "ID DESC" << false;
        QTest::newRow("unknown column") << "colour" << false;
        QTest::newRow("unknown direction") << "id sideways" << false;
    }

    void orderingIsFollowedOrRefused()
    {
        QFETCH(QString, order);
        QFETCH(bool, accepted);
        submit(m_port, {newJob("a"), newJob("b")});
        VnQuery query;
        query.setOrderBy(order.toUtf8().constData());
        const auto reply = request(m_port, 100, &query);
        QVERIFY(reply);
        // An accepted query is answered under its own code, 100; a refused one gets an error tag
        // in place of a list.
        QCOMPARE(reply->tag(), accepted ? 100 : int(vornfarm::ReplyTags::kPeerError));
        // A refusal is also logged. The entry may reach the file after the reply reaches the peer,
        // so this waits for it.
        if (!accepted)
            QTRY_VERIFY(QFile(m_farm->stateDir() + "/logs/supelog").size() > 0);
    }

    void commandsThatChangeNothingAffectNothing()
    {
        const int id = submit(m_port, {newJob("pending", {"1"})}).value(0);
        const QByteArray user = me().toUtf8();
        VnCommand command = commandOn({id});
        // A pending job cannot be suspended or resumed, nor a job unblocked that is not
        // blocked.
        for (int code : {JobActions::Suspend, JobActions::Resume, JobActions::Unblock}) {
            const auto reply = request(m_port, code, &command, user.constData());
            QCOMPARE(resultIds(reply.get()), QList<int>{});
        }
        QCOMPARE(job(id).status().value(), int(VnStatus::Pending));
        // The same command has an effect once: the first block returns the id, the repeat returns
        // an empty list.
        const auto blocked = request(m_port, JobActions::Block, &command, user.constData());
        QCOMPARE(resultIds(blocked.get()), QList<int>{id});
        const auto again = request(m_port, JobActions::Block, &command, user.constData());
        QCOMPARE(resultIds(again.get()), QList<int>{});
        // Taken after the last request and held while the history is walked, as the entries belong
        // to the model.
        QReadLocker locker(&m_farm->model().lock());
        int entries = 0;
        // Adds 1 for a comment that starts with "block by". A second entry would mean that the
        // repeated block was recorded although it changed nothing.
        for (const VnHistory& entry : m_farm->model().history().of(id))
            entries += QString::fromUtf8(text(entry.comment())).startsWith("block by");
        QCOMPARE(entries, 1);
    }

    void newJobIsCountedAtOnce()
    {
        const int id = submit(m_port, {newJob("counted", {"1", "2", "3", "4"})}).value(0);
        // One copy for both figures, taken right after the reply with no wait: the four frames
        // must be counted as part of the submission.
        const VnJob submitted = job(id);
        QCOMPARE(submitted.todoTally().pending(), 4);
        QCOMPARE(submitted.todoTally().complete(), 0);
    }

    void submissionsStopBeforeIdsRunOut()
    {
        {
            // The inner block releases the write lock before the request goes out; the farm needs
            // the model to handle it and would otherwise be kept waiting by this test.
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().setNextJobId(vornfarm::Model::kHighestJobId);
        }
        VnJobList list;
        list.append(new VnJob(newJob("one too many")));
        const QByteArray user = me().toUtf8();
        const auto reply = request(m_port, 200, &list, user.constData());
        QCOMPARE(resultError(reply.get()), JobActions::kSubmitDenied);
        QReadLocker locker(&m_farm->model().lock());
        // The refusal must come before the job is entered, so no part of it may be left in the
        // model.
        QVERIFY(m_farm->model().jobs().empty());
    }

    void lockOrdersAreBounded()
    {
        VnOrder order;
        // One character past the longest text allowed.
        order.setText(QByteArray(vornfarm::WorkerActions::kLongestLockText + 1, 'x').constData());
        // The filter names a worker that exists, so a missing lock is due to the refusal and not
        // to an order that matched nobody.
        order.filterList().append(new VnFilter("name", VnString("localhost")));
        const QByteArray user = me().toUtf8();
        const auto reply = request(m_port, 1026, &order, user.constData());
        QCOMPARE(resultError(reply.get()), vornfarm::WorkerActions::kLockRefused);
        QReadLocker locker(&m_farm->model().lock());
        QVERIFY(m_farm->model().worker("localhost")->host().locks().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHostilePeer)
#include "tst_hostilepeer.moc"
