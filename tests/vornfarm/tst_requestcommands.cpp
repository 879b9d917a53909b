// Job commands, modifications, bumps and submissions through the client library against the
// stand-in supervisor: each changes the farm, and the next query shows it.
#include "ClientFixture.h"

#include "JobActions.h"
#include "Model.h"
#include "StateFiles.h"

#include "VnError.h"
#include "VnHistory.h"
#include "VnLimits.h"
#include "VnModifyCommand.h"
#include "VnQuery.h"

#include <QReadLocker>
#include <QWriteLocker>

using namespace farmtest;

namespace {

int32_t statusOf(const VnWork& item)
{
    return item.status().value();
}

} // namespace

// The tests share one farm, so jobs pile up from test to test. Each test therefore works with the
// ids its own submissions return and never assumes fixed numbers. Commands travel through the
// client library, while the model is opened directly for states that no command here can set up,
// or to see what a query does not show.
class TestRequestCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    // Points the client library at this farm, so the vn_ functions need no port. Helpers such as
    // submit and clientExchange take m_port instead.
    LoopbackClient m_client;
    quint16 m_port = 0;

    // The job as a query returns it, with its lists; an empty job when it is gone.
    VnJob fetch(int id)
    {
        // The columns are spelled out because lists such as work and subjobs come back only when
        // asked for, and only for jobs named by id.
        VnQuery query;
        for (const char* column : {"name", "status", "priority", "user", "pgrp", "env", "work",
                                   "subjobs", "todo", "reservations", "notes", "timesubmit"})
            query.fieldList().append(new VnField(column));
        query.filterList().append(new VnFilter("id", VnString(id)));
        VnJobList jobs;
        // A failed request and a missing job look the same to the caller: an empty job whose name
        // has length 0. The removal test relies on that.
        if (!vn_request_jobs(query, jobs) || jobs.count() != 1)
            return VnJob();
        // Returned as a copy, because the list it sits in ends with this function.
        return *jobs.at(0);
    }

    // Returns just the comments, in the order the farm sends them. It also works for removed jobs,
    // whose history outlives them.
    QList<QByteArray> history(int id)
    {
        VnQuery query;
        query.filterList().append(new VnFilter("id", VnString(id)));
        VnHistoryList entries;
        vn_request_history(query, entries);
        QList<QByteArray> comments;
        for (const VnHistory* entry : entries)
            comments.append(text(entry->comment()));
        return comments;
    }

    // A job with two frames, one instance running the first on the local worker.
    int runningJob()
    {
        // A failed submission gives -1 instead of an id, which the callers do not check
        // separately; their next command would then name no real job.
        const QList<int> ids = submit(m_port, {newJob("running", {"1", "2"})});
        if (ids.size() != 1)
            return -1;
        // Nothing here really runs the frame, so the running state is written by hand into the
        // live model, under one write lock so that the farm cannot see it half done.
        QWriteLocker locker(&m_farm->model().lock());
        VnJob& job = *m_farm->model().job(ids.first());
        auto* instance = new VnSubjob;
        vornfarm::RecordFields::assign(*instance, 3, VnString("localhost"));
        vornfarm::RecordFields::assign(*instance, 4, VnStatus(VnStatus::Running));
        job.subjobs().append(instance);
        vornfarm::RecordFields::assign(*job.agenda().at(0), 2, int32_t(0));
        // Only the first frame is set to running. The second stays pending as submitted, so the
        // kill and retry tests meet both kinds in one job.
        vornfarm::RecordFields::assign(*job.agenda().at(0), 4, VnStatus(VnStatus::Running));
        job.status().setValue(VnStatus::Running);
        return ids.first();
    }

private slots:
    void initTestCase()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        m_client.attach(*m_farm);
    }

    void cleanupTestCase()
    {
        // The client was attached to this farm, so it lets go before the farm is destroyed.
        m_client.detach();
        m_farm.reset();
    }

    // Qt Test runs this after every data row as well as after every plain test, so neither a reply
    // version nor a reduced mask leaks into the next one.
    void cleanup()
    {
        QVERIFY(m_farm->set("reply_version", ""));
        QVERIFY(m_farm->set("users." + me(), "0x7FFFFFFF"));
    }

    // Shared by the command tests, because the reply differs in shape: at 529 a submission is
    // answered with a bare id list, otherwise with a VnResult that can also carry errors and
    // faults.
    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("530") << "530";
        QTest::newRow("529") << "529";
    }

    // Running instances exit and are killed a tick later; the frames left and the job are
    // killed at once.
    void kill_data() { versions_data(); }
    void kill()
    {
        QFETCH(QString, version);
        const int id = runningJob();
        // Set only after the job exists, so the version under test affects the kill and the
        // queries that follow, not the submission.
        QVERIFY(m_farm->set("reply_version", version));
        VnCommand command = commandOn({id});
        VnJobIdList killed;
        QVERIFY(vn_kill_jobs(command, killed));
        QCOMPARE(idsOf(killed), QList<int>{id});
        // The caller's own command is altered by the call: it holds the kill code 207 afterwards.
        QCOMPARE(command.action(), 207);

        VnJob job = fetch(id);
        QCOMPARE(job.status().value(), int(VnStatus::Killed));
        // The instance is still exiting while its job already counts as killed, so a job's status
        // alone does not tell that its instances have ended.
        QCOMPARE(job.subjobs().at(0)->status().value(), int(VnStatus::Exiting));
        QCOMPARE(statusOf(*job.agenda().at(0)), int(VnStatus::Killed));
        QCOMPARE(statusOf(*job.agenda().at(1)), int(VnStatus::Killed));
        // One tick moves the instance from exiting to killed. The fetch before it must come first,
        // or the exiting state would be missed.
        m_farm->tick(1);
        QCOMPARE(fetch(id).subjobs().at(0)->status().value(), int(VnStatus::Killed));
        QVERIFY(history(id).contains("kill by " + me().toUtf8()));
    }

    void retry_data() { versions_data(); }
    void retry()
    {
        QFETCH(QString, version);
        const int id = runningJob();
        // The kill goes first to give the retry something to bring back, and it runs before the
        // version is changed so that only the retry is under test. No tick is requested in
        // between, so the instance need not have finished exiting.
        VnCommand first = commandOn({id});
        VnJobIdList ids;
        QVERIFY(vn_kill_jobs(first, ids));
        QVERIFY(m_farm->set("reply_version", version));
        VnCommand command = commandOn({id});
        VnJobIdList retried;
        QVERIFY(vn_retry_jobs(command, retried));
        QCOMPARE(idsOf(retried), QList<int>{id});
        const VnJob job = fetch(id);
        QCOMPARE(job.status().value(), int(VnStatus::Pending));
        QCOMPARE(statusOf(*job.agenda().at(0)), int(VnStatus::Pending));
        QCOMPARE(statusOf(*job.agenda().at(1)), int(VnStatus::Pending));
    }

    void removeAndShove_data() { versions_data(); }
    void removeAndShove()
    {
        QFETCH(QString, version);
        QVERIFY(m_farm->set("reply_version", version));
        // The version is already set here, so at 529 these submissions are answered in the older
        // form too.
        const QList<int> ids = submit(m_port, {newJob("first"), newJob("second")});
        QCOMPARE(ids.size(), 2);
        VnCommand shove = commandOn({ids[1]});
        VnJobIdList shoved;
        QVERIFY(vn_shove_jobs(shove, shoved));
        QCOMPARE(idsOf(shoved), QList<int>{ids[1]});
        {
            // The block ends the read lock before the remove command is sent, since that command
            // has to change the same model.
            QReadLocker locker(&m_farm->model().lock());
            QVERIFY(m_farm->model().shovedJobs().contains(ids[1]));
        }
        VnCommand remove = commandOn({ids[0], ids[1]});
        VnJobIdList removed;
        QVERIFY(vn_remove_jobs(remove, removed));
        // The reply keeps the order in which the command named the jobs.
        QCOMPARE(idsOf(removed), ids);
        QCOMPARE(fetch(ids[0]).name().length(), 0);
        QCOMPARE(fetch(ids[1]).name().length(), 0);
        // the history stays with the id
        QVERIFY(history(ids[0]).contains("remove by " + me().toUtf8()));
    }

    // Block, unblock, suspend and resume switch between pending and blocked, running and
    // suspended; codes without an effect here change nothing and report nothing.
    void statusCommands()
    {
        const int pending = submit(m_port, {newJob("pending")}).value(0);
        const int running = runningJob();
        // Each step holds an action code, a job and the status expected afterwards. The order
        // matters, because a step starts from the status the previous one left: 209 has something
        // to unblock only after 208, and 215 something to resume only after 210.
        const QList<QPair<int, QPair<int, int>>> steps{
            {208, {pending, VnStatus::Blocked}},   {209, {pending, VnStatus::Pending}},
            {210, {running, VnStatus::Suspended}}, {215, {running, VnStatus::Running}},
            {208, {running, VnStatus::Running}},
        };
        for (const auto& step : steps) {
            VnCommand command = commandOn({step.second.first});
            command.setAction(step.first);
            VnResult result;
            // The call succeeds even when no job is affected, so success alone does not show that
            // a status changed.
            QVERIFY(vn_execute_command(command, result));
            // Blocking a running job changes nothing, so it is not reported as affected.
            const bool changes = !(step.first == 208 && step.second.first == running);
            QCOMPARE(idsOf(result.jobIdList()),
                     changes ? QList<int>{step.second.first} : QList<int>{});
            QCOMPARE(fetch(step.second.first).status().value(), step.second.second);
        }

        VnCommand other = commandOn({pending});
        other.setAction(216);
        VnResult result;
        QVERIFY(vn_execute_command(other, result));
        // Neither list mentions the job, so the supervisor log is the place where this command can
        // still be seen.
        QCOMPARE(result.jobIdList().count(), 0);
        QCOMPARE(result.faultList().count(), 0);
        QFile supelog(vornfarm::StateFiles::supervisorLogFile(m_farm->stateDir()));
        QVERIFY(supelog.open(QIODevice::ReadOnly));
        QVERIFY(supelog.readAll().contains("command 216 by " + me().toUtf8() + ": no change"));
    }

    void bump()
    {
        const int id = submit(m_port, {newJob("bumped")}).value(0);
        QCOMPARE(fetch(id).priority(), 100);
        VnCommand command = commandOn({id});
        VnJobIdList ids;
        QVERIFY(vn_execute_command_code(VnCommandBumpUp, command, ids));
        QCOMPARE(idsOf(ids), QList<int>{id});
        QCOMPARE(fetch(id).priority(), 101);
        // The first bump down returns 101 to 100, the second gives 99, so the two directions move
        // by the same single step.
        QVERIFY(vn_execute_command_code(VnCommandBumpDown, command, ids));
        QVERIFY(vn_execute_command_code(VnCommandBumpDown, command, ids));
        QCOMPARE(fetch(id).priority(), 99);
        QCOMPARE(vornfarm::JobActions::bumpedPriority(9999, 0, 1), 9999);
        // With 2 as the last argument the second is taken off the priority, but never below 1: 1
        // less 5 would be -4 and gives 1, while 10 less 5 gives 5. Going up, 9999 stays 9999.
        QCOMPARE(vornfarm::JobActions::bumpedPriority(1, 5, 2), 1);
        QCOMPARE(vornfarm::JobActions::bumpedPriority(10, 5, 2), 5);
    }

    // Other users' jobs need the right; unknown jobs are faults too.
    void refusedAndUnknownJobs()
    {
        const int mine = submit(m_port, {newJob("mine")}).value(0);
        const int theirs = submit(m_port, {newJob("theirs")}, "someoneelse").value(0);
        QCOMPARE(fetch(theirs).user(), VnString("someoneelse"));
        // Cut down only after the first two jobs are in. The right to submit stays, because one
        // more job is needed further down.
        QVERIFY(m_farm->set("users." + me(), "0x1")); // may submit, nothing else

        VnCommand command = commandOn({mine, theirs, 999});
        command.setAction(207);
        VnResult result;
        // A command that works for some jobs counts as a success: the killed job is listed, each
        // refused or unknown one becomes a fault with its own error, and the overall error stays
        // at -1.
        QVERIFY(vn_execute_command(command, result));
        QCOMPARE(idsOf(result.jobIdList()), QList<int>{mine});
        QCOMPARE(result.faultList().count(), 2);
        QCOMPARE(result.faultList().at(0)->error().number(), 2054);
        QCOMPARE(idsOf(result.faultList().at(0)->jobIdList()), QList<int>{theirs});
        QCOMPARE(result.faultList().at(1)->error().number(), 3063);
        QCOMPARE(idsOf(result.faultList().at(1)->jobIdList()), QList<int>{999});
        QCOMPARE(result.error().number(), -1);
        QCOMPARE(fetch(theirs).status().value(), int(VnStatus::Pending));

        VnCommand refused = commandOn({theirs});
        refused.setAction(207);
        VnResult denied;
        QVERIFY(vn_execute_command(refused, denied));
        // With no job left that could be changed, the overall error takes the number of the
        // refusal. The call still returns true, so callers have to look at the error and not only
        // at the return value.
        QCOMPARE(denied.error().number(), 2054);
        QCOMPARE(denied.jobIdList().count(), 0);

        // an older supervisor only lists the jobs it changed: not theirs, nor mine, which
        // is killed already
        const int another = submit(m_port, {newJob("another")}).value(0);
        // Set after the last submission, so only the kill below is answered in the older form,
        // which has no room for faults.
        QVERIFY(m_farm->set("reply_version", "529"));
        VnCommand older = commandOn({theirs, mine, another});
        VnJobIdList ids;
        QVERIFY(vn_kill_jobs(older, ids));
        QCOMPARE(idsOf(ids), QList<int>{another});
    }

    void modify_data() { versions_data(); }
    // The field list decides what is taken from the values, not which values are set. Notes are
    // set but not listed and so are dropped; id is listed but protected; an unknown column is
    // passed over.
    void modify()
    {
        QFETCH(QString, version);
        const int id = submit(m_port, {newJob("before")}).value(0);
        {
            // KEEP and PATH are put in place first to tell merging from replacing. The lock ends
            // with the block, before the modify command needs the model.
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().job(id)->env().set("KEEP", "1");
            m_farm->model().job(id)->env().set("PATH", "/old");
        }
        QVERIFY(m_farm->set("reply_version", version));
        VnJob values;
        values.setName("after");
        values.setPriority(7);
        values.setNotes("not asked for");
        values.env().set("PATH", "/new");
        // A deliberately different id: taking it over would leave the job unreachable under the id
        // it was submitted with.
        vornfarm::RecordFields::assign(values, 1, int32_t(4242));
        VnModifyCommand command;
        command.setJob(values);
        command.jobIdList().append(new VnJobId(id));
        for (const char* name : {"name", "priority", "env", "id", "nosuchcolumn"})
            command.fieldList().append(new VnField(name));
        VnJobIdList ids;
        QVERIFY(vn_modify_jobs(command, ids));
        QCOMPARE(idsOf(ids), QList<int>{id});

        const VnJob job = fetch(id);
        QCOMPARE(job.id(), id);
        QCOMPARE(text(job.name()), QByteArray("after"));
        QCOMPARE(job.priority(), 7);
        // Column 57 holds the notes, so an empty text shows that the unlisted value was not taken.
        QVERIFY(vornfarm::RecordFields::read(job, 57).toText().isEmpty());
        QCOMPARE(text(job.env().value("PATH")), QByteArray("/new"));
        // The environment is merged: PATH gets the new value while KEEP, which the command never
        // mentioned, survives.
        QCOMPARE(text(job.env().value("KEEP")), QByteArray("1"));
        // The history names only the columns that took effect, without id and the unknown one.
        QVERIFY(history(id).contains("modified: name,priority,env by " + me().toUtf8()));
    }

    void submission()
    {
        VnJob blocked = newJob("blocked", {"a", "b", "c"});
        blocked.status().setValue(VnStatus::Blocked);
        blocked.setPgrp(1);
        // Three jobs in one submission show that defaults and given values are settled for each
        // job separately and that the ids come back in order.
        const QList<int> ids =
            submit(m_port, {newJob("plain"), blocked, newJob("alice's", {}, "alice")});
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids[1], ids[0] + 1);

        const VnJob plain = fetch(ids[0]);
        // A job that gives no process group gets its own id as the group; the blocked job below
        // keeps the 1 it asked for.
        QCOMPARE(plain.pgrp(), ids[0]);
        QCOMPARE(text(plain.user()), me().toUtf8());
        QCOMPARE(plain.status().value(), int(VnStatus::Pending));
        QCOMPARE(text(plain.reservations()), QByteArray("host.processors=1"));
        QVERIFY(plain.timeSubmit().value() > 0);
        const VnJob withFrames = fetch(ids[1]);
        QCOMPARE(withFrames.status().value(), int(VnStatus::Blocked));
        QCOMPARE(withFrames.pgrp(), 1);
        QCOMPARE(withFrames.todo(), 3);
        QCOMPARE(withFrames.agenda().at(2)->id(), 3);
        QCOMPARE(withFrames.agenda().at(2)->pid(), ids[1]);
        QCOMPARE(statusOf(*withFrames.agenda().at(2)), int(VnStatus::Pending));
        // the farm's administrator may submit for others
        QCOMPARE(text(fetch(ids[2]).user()), QByteArray("alice"));
        QVERIFY(QDir(m_farm->stateDir() + QString("/logs/job/0/%1").arg(ids[0])).exists());
        QCOMPARE(history(ids[0]), QList<QByteArray>{"submitted by " + me().toUtf8()});

        // without the right to impersonate, the sender owns the job
        const int bobs = submit(m_port, {newJob("bob's", {}, "alice")}, "bob").value(0);
        // The job names another user, but this sender may not submit for others. The submission is
        // still accepted and only the owner is replaced.
        QCOMPARE(text(fetch(bobs).user()), QByteArray("bob"));
    }

    void submissionRefused_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("error");
        // Each row fails for one reason only: the first has a job but no rights, the second full
        // rights but no job.
        QTest::newRow("no right to submit") << "0" << 1 << 3058;
        QTest::newRow("nothing to submit") << "0x7FFFFFFF" << 0 << 3056;
    }

    void submissionRefused()
    {
        QFETCH(QString, mask);
        QFETCH(int, jobs);
        QFETCH(int, error);
        // A separate user is used here, because cleanup() restores only the mask of the user
        // running the tests.
        QVERIFY(m_farm->set("users.carol", mask));
        VnJobList list;
        for (int i = 0; i < jobs; ++i)
            list.append(new VnJob(newJob("refused")));
        // The exchange bypasses the library's submit call so that the test can choose the sender
        // and read the VnResult itself.
        const ClientResult reply = clientExchange(m_port, requestPayload(200, &list, "carol"));
        QVERIFY(reply.reply);
        const auto* result = dynamic_cast<VnResult*>(reply.reply->content());
        QVERIFY(result);
        QCOMPARE(result->error().number(), error);
        QCOMPARE(result->jobIdList().count(), 0);
    }

    // A submission that needs more memory to read than its decode budget is refused whole,
    // with an error the submitter sees and a line in the supervisor log; at both versions.
    void submissionTooLargeToReadIsRefused_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("530") << "530";
        QTest::newRow("529") << "529";
    }

    void submissionTooLargeToReadIsRefused()
    {
        QFETCH(QString, version);
        QVERIFY(m_farm->set("reply_version", version));
        QStringList frames;
        // The names are 197 characters each, 190 letters and a seven-digit number that keeps them
        // distinct, so 10000 of them make up nearly 2 MB of text even before it is read into
        // objects.
        for (int i = 0; i < 10000; ++i)
            frames.append(QString(190, QLatin1Char('f')) + QString::number(1000000 + i));
        // Read inside a lambda so that the lock is gone again before the farm has to handle the
        // submission.
        const size_t before = [this] {
            QReadLocker locker(&m_farm->model().lock());
            return m_farm->model().jobs().size();
        }();
        VnJobList list;
        list.append(new VnJob(newJob("long names", frames)));
        const QByteArray payload = requestPayload(200, &list, me().toUtf8().constData());
        // The farm runs in this process, so the ceiling set here also governs how it reads
        // requests. The payload is built beforehand and is not affected.
        vn_set_decode_ceiling(2 << 20); // the names take about 8 MiB once read
        const ClientResult reply = clientExchange(m_port, payload);
        // Lifted before the first check, because a failing QVERIFY leaves the function at once and
        // would pass the low ceiling on to later tests.
        vn_set_decode_ceiling(0);
        QVERIFY(reply.reply);
        QCOMPARE(reply.reply->tag(), 4);
        const auto* error = dynamic_cast<VnError*>(reply.reply->content());
        QVERIFY(error);
        QCOMPARE(error->number(), 3060);
        QVERIFY2(text(error->message()).startsWith("job submission denied - the submission needs "
                                                   "more memory to read"),
                 text(error->message()));
        {
            QReadLocker locker(&m_farm->model().lock());
            // The count is unchanged, so not even part of the oversized job was stored.
            QCOMPARE(m_farm->model().jobs().size(), before);
        }
        QFile log(vornfarm::StateFiles::supervisorLogFile(m_farm->stateDir()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("ERROR: request 200 from " + me().toUtf8() + " refused"));

        // within the default budget the same submission is taken whole
        const ClientResult taken = clientExchange(m_port, payload);
        QVERIFY(taken.reply);
        QCOMPARE(taken.reply->tag(), 200);
        QReadLocker locker(&m_farm->model().lock());
        QCOMPARE(m_farm->model().jobs().size(), before + 1);
        // The last entry is the job just taken; its full frame count shows that nothing was cut
        // off.
        QCOMPARE(m_farm->model().jobs().rbegin()->second.agenda().count(), 10000);
    }

    void submissionAt529()
    {
        QVERIFY(m_farm->set("reply_version", "529"));
        VnJobList list;
        list.append(new VnJob(newJob("older")));
        const ClientResult reply = clientExchange(m_port, requestPayload(200, &list, "bob"));
        QVERIFY(reply.reply);
        QCOMPARE(reply.reply->contentType(), VnJobIdList::kClassId);
        const auto* ids = dynamic_cast<VnJobIdList*>(reply.reply->content());
        // The count is checked together with the pointer, because the next line reads the first id
        // without looking.
        QVERIFY(ids && ids->count() == 1);
        QCOMPARE(text(fetch(ids->at(0)->id()).name()), QByteArray("older"));
    }
};

QTEST_MAIN(TestRequestCommands)
#include "tst_requestcommands.moc"
