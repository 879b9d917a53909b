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
#include <QReadLocker>
#include <QWriteLocker>
#include <QtTest>

#include <sys/resource.h>

using namespace farmtest;

class TestHostilePeer : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    quint16 m_port = 0;

    VnJob job(int id)
    {
        QReadLocker locker(&m_farm->model().lock());
        const VnJob* found = m_farm->model().job(id);
        return found ? *found : VnJob();
    }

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

    static int32_t resultError(const VnMessage* reply)
    {
        const auto* result = reply ? dynamic_cast<const VnResult*>(reply->content()) : nullptr;
        return result ? result->error().number() : 0;
    }

    static QList<int> resultIds(const VnMessage* reply)
    {
        const auto* result = reply ? dynamic_cast<const VnResult*>(reply->content()) : nullptr;
        return result ? idsOf(result->jobIdList()) : QList<int>{-1};
    }

    using JobActions = vornfarm::JobActions;

private slots:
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
        const RawReply reply = exchangeFrame(m_port, frame);
        QVERIFY(reply.closed);
        QVERIFY(reply.bytes.isEmpty());
        // The farm still answers.
        const auto ping = request(m_port, 400);
        QVERIFY(ping);
        QCOMPARE(ping->tag(), int(vornfarm::ReplyTags::kPingAnswer));
    }

    void idleAndHalfSentConnectionsAreClosed()
    {
        QVERIFY(m_farm->set("idle_timeout_ms", "300"));
        QTcpSocket idle, halfSent;
        for (QTcpSocket* socket : {&idle, &halfSent}) {
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket->waitForConnected(5000));
        }
        halfSent.write(QByteArray("\x02\x00\x00\x01", 4));
        QVERIFY(halfSent.waitForBytesWritten(5000));
        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(halfSent.state(), QAbstractSocket::UnconnectedState, 20000);
        QVERIFY(elapsed.elapsed() >= 250);
        // A request sent in time is answered as ever.
        QVERIFY(request(m_port, 400));
    }

    void connectionCapStaysBelowTheDescriptorLimit()
    {
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY(vornfarm::FrameServer::connectionCap() >= 16);
        if (limit.rlim_cur != RLIM_INFINITY)
            QVERIFY(rlim_t(vornfarm::FrameServer::connectionCap()) < limit.rlim_cur);
    }

    void modifyRefusesWhatTheFarmKeeps_data()
    {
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
        const int id = submit(m_port, {newJob("kept", {"1", "2"})}).value(0);
        QVERIFY(id > 0);
        const QString before = vornfarm::RecordFields::read(job(id), number).toText();
        VnJob values;
        bool isNumber = false;
        const int asNumber = value.toInt(&isNumber);
        if (number == 6)
            values.status().setValue(asNumber);
        else if (isNumber)
            vornfarm::RecordFields::assign(values, number, int32_t(asNumber));
        else
            vornfarm::RecordFields::assign(values, number, VnString(value.toUtf8().constData()));
        // A good column beside it is not changed either: all or nothing.
        values.setPriority(42);
        const auto reply = modify(id, values, {"priority", column});
        QCOMPARE(resultError(reply.get()), JobActions::kModifyRefused);
        QCOMPARE(resultIds(reply.get()), QList<int>{});
        QCOMPARE(vornfarm::RecordFields::read(job(id), number).toText(), before);
        QCOMPARE(job(id).priority(), 100);
    }

    void modifyBringsNumbersIntoRange_data()
    {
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
        const QString column = number == 4    ? "priority"
                               : number == 12 ? "cpus"
                               : number == 52 ? "retrywork"
                                              : "retrywork_delay";
        const auto reply = modify(id, values, {column});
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
        const auto sizeOf = [this](const QStringList& fields, VnJobList* jobsOut) {
            VnQuery query;
            for (const QString& field : fields)
                query.fieldList().append(new VnField(field.toUtf8().constData()));
            const RawReply raw = exchange(m_port, requestPayload(100, &query));
            auto reply = decodeReply(raw.bytes);
            if (reply && jobsOut)
                if (auto* list = dynamic_cast<VnJobList*>(reply->content()))
                    list->moveTo(*jobsOut);
            return vornfarm::FrameCodec::int32At(raw.bytes, 5);
        };
        VnJobList picked;
        const int all = sizeOf({}, nullptr);
        const int two = sizeOf({"name", "priority"}, &picked);
        QVERIFY2(two * 10 < all, qPrintable(QStringLiteral("%1 of %2").arg(two).arg(all)));
        QCOMPARE(picked.count(), 20);
        QCOMPARE(text(picked.at(3)->name()), QByteArray("asked"));
        QCOMPARE(picked.at(3)->priority(), 100);
        QVERIFY(picked.at(3)->id() > 0);
        QVERIFY(vornfarm::RecordFields::read(*picked.at(3), 57).toText().isEmpty()); // not asked
    }

    void orderingIsFollowedOrRefused_data()
    {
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
        QCOMPARE(reply->tag(), accepted ? 100 : int(vornfarm::ReplyTags::kPeerError));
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
        const auto blocked = request(m_port, JobActions::Block, &command, user.constData());
        QCOMPARE(resultIds(blocked.get()), QList<int>{id});
        const auto again = request(m_port, JobActions::Block, &command, user.constData());
        QCOMPARE(resultIds(again.get()), QList<int>{});
        QReadLocker locker(&m_farm->model().lock());
        int entries = 0;
        for (const VnHistory& entry : m_farm->model().history().of(id))
            entries += QString::fromUtf8(text(entry.comment())).startsWith("block by");
        QCOMPARE(entries, 1);
    }

    void newJobIsCountedAtOnce()
    {
        const int id = submit(m_port, {newJob("counted", {"1", "2", "3", "4"})}).value(0);
        const VnJob submitted = job(id);
        QCOMPARE(submitted.todoTally().pending(), 4);
        QCOMPARE(submitted.todoTally().complete(), 0);
    }

    void submissionsStopBeforeIdsRunOut()
    {
        {
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().setNextJobId(vornfarm::Model::kHighestJobId);
        }
        VnJobList list;
        list.append(new VnJob(newJob("one too many")));
        const QByteArray user = me().toUtf8();
        const auto reply = request(m_port, 200, &list, user.constData());
        QCOMPARE(resultError(reply.get()), JobActions::kSubmitDenied);
        QReadLocker locker(&m_farm->model().lock());
        QVERIFY(m_farm->model().jobs().empty());
    }

    void lockOrdersAreBounded()
    {
        VnOrder order;
        order.setText(QByteArray(vornfarm::WorkerActions::kLongestLockText + 1, 'x').constData());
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
