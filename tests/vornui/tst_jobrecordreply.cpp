/*
 * Checks that two ways of reading an encoded job-list reply agree: the client library's decoding
 * followed by a conversion of its jobs, and a decoder that builds the records directly. The tests
 * turn jobs into bytes with replyBytes and hand these to compareBothPaths, which runs
 * throughLibrary and direct on the same input and compares acceptance, result code and records.
 * The library's answer is the expected one throughout, so damaged and cut input needs no expected
 * values of its own. The last test also sends the same query over the wire through both paths.
 */
#include "../vornfarm/ClientFixture.h"
#include "../vornfarm/FarmFixture.h"

#include "Farm.h"
#include "Model.h"

#include "supervisor/JobRecordReply.h"
#include "supervisor/RecordConversion.h"
#include "supervisor/record/RecordStream.h"
#include "ui/VornUIMainWindow.h"

#include "VnJob.h"
#include "VnMessage.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QRandomGenerator>
#include <QReadLocker>
#include <QtTest>

namespace {

using Records = QVector<std::shared_ptr<type::VornJob>>;

// Turns a record into its stream form so that two records can be compared as plain bytes. A field
// that writeJobBody does not write takes no part in the comparison.
QByteArray bodyOf(const type::VornJob& job)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    type::stream::writeJobBody(out, job);
    return bytes;
}

QByteArray replyBytes(const QList<VnJob>& jobs, int tag = 0)
{
    auto* list = new VnJobList;
    // Each job is copied to the heap, so the message's list never points into the caller's QList.
    for (const VnJob& job : jobs)
        list->append(new VnJob(job));
    VnMessage message(tag);
    message.setContent(list);
    message.encode();
    // This QByteArray constructor copies the bytes, which therefore outlive the message they were
    // encoded in.
    return QByteArray(message.data(), message.size());
}

// The client library's path: the reply decoded into its job list, each job converted. False
// where the library's list request would fail.
bool throughLibrary(const QByteArray& bytes, Records& records, int64_t budget, int& result)
{
    VnMessage reply;
    result = reply.decode(bytes.constData(), bytes.size(), budget);
    auto* list = dynamic_cast<VnJobList*>(reply.content());
    // The cast gives null for no content as well as for content of another class. The second test
    // also refuses a list whose class differs from the content type the message announces.
    if (!list || list->classId() != reply.contentType())
        return false;
    for (const VnJob* job : *list)
        records.append(util::toVornJob(job));
    return true;
}

bool direct(const QByteArray& bytes, Records& records, int64_t budget, int& result)
{
    util::JobRecordReply reply;
    result = reply.decode(bytes.constData(), bytes.size(), budget);
    // Mirrors the two conditions in throughLibrary, so a refusal here has to fall together with a
    // refusal there.
    if (!reply.hasJobList() || reply.contentType() != VnJobList::kClassId)
        return false;
    records = reply.records();
    return true;
}

// budget: the decode's memory budget in bytes, -1 for the one the input's length gives.
void compareBothPaths(const QByteArray& bytes, int64_t budget = -1)
{
    // A failing check below leaves only this function, not the test that called it. Callers that
    // loop therefore ask QTest::currentTestFailed() before they go on.
    Records expected;
    Records actual;
    int libraryResult = 0;
    int directResult = 0;
    const bool libraryRead = throughLibrary(bytes, expected, budget, libraryResult);
    // Agreement is what counts: input that both paths refuse passes too, with both record lists
    // still empty.
    QCOMPARE(direct(bytes, actual, budget, directResult), libraryRead);
    QCOMPARE(directResult, libraryResult); // a cut decode is reported cut on both

    // Equal sizes are settled first, because the loop indexes both lists with the same i.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // A missing record has to fail here, before bodyOf dereferences it.
        QVERIFY(actual.at(i));
        if (bodyOf(*actual.at(i)) != bodyOf(*expected.at(i)))
            QFAIL(qPrintable(QStringLiteral("record %1 of %2 differs (job %3)")
                                 .arg(i)
                                 .arg(expected.size())
                                 .arg(expected.at(i)->numericId)));
    }
}

// Draws an index from 0 to size - 1, so the list must not be empty.
QString pick(QRandomGenerator& random, const QStringList& choices)
{
    return choices.at(int(random.bounded(choices.size())));
}

// A job with random values in the fields the records hold, some left out, some empty.
VnJob randomJob(QRandomGenerator& random)
{
    // The values cover empty text, commas with blanks around them, a pair without a key (=3), a
    // trailing full stop and letters outside ASCII.
    const QStringList texts{"",         "ann",        "render farm", "/render",  "linux,gpu",
                            " a , b ,", "x=1,y=2,=3", "reason.",     "ünïcødé.", "1-240"};
    const QStringList textKeys{"user",         "name",         "cluster",      "requirements",
                               "reservations", "restrictions", "groups",       "hosts",
                               "prototype",    "reason",       "omit_hosts",   "omit_groups",
                               "range",        "prod_show",    "prod_shot",    "prod_seq",
                               "prod_client",  "prod_dept",    "prod_custom1", "prod_custom3",
                               "prod_custom5", "label",        "notes"};
    const QStringList intKeys{"id", "priority", "pgrp", "cpus", "max_cpus", "todo", "pid"};
    QString text;
    for (const QString& key : textKeys) {
        // Three fields in four are written. As pick may also return the empty text, a field can be
        // absent, present but empty, or filled.
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>%2</%1>\n").arg(key, pick(random, texts).toHtmlEscaped());
    }
    for (const QString& key : intKeys) {
        // The upper bound is exclusive, so values run from -5 to 4999 and include a few negative
        // ones.
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>%2</%1>\n").arg(key).arg(random.bounded(-5, 5000));
    }
    // Appends a nested object three times in four. The body is an argument, so its random numbers
    // are drawn even when the object is then left out. The three-argument arg() replaces in one
    // pass and does not look for place markers inside the inserted body.
    const auto object = [&](const QString& key, const QString& type, const QString& body) {
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>\n<object type = '%2'>\n%3</object>\n</%1>\n")
                        .arg(key, type, body);
    };
    object(QStringLiteral("status"), QStringLiteral("status"),
           QStringLiteral("<value>%1</value>\n").arg(pick(random, {"336", "16", "4", "0", "9"})));
    for (const QString& key : {"todo_tally", "cpus_tally"}) {
        QString counts;
        for (const QString& count : {"running", "complete", "pending", "failed", "blocked"})
            counts += QStringLiteral("<%1>%2</%1>\n").arg(count).arg(random.bounded(50));
        object(key, QStringLiteral("status_tally"), counts);
    }
    // A time can be missing altogether, be 0 (one time in three when written), or lie between
    // 1700000000 and 1700999999.
    for (const QString& key : {"time_submit", "time_start", "time_complete", "last_update", "eta"})
        object(key, QStringLiteral("time"),
               QStringLiteral("<value>%1</value>\n")
                   .arg(random.bounded(3) == 0 ? 0 : 1700000000 + random.bounded(1000000)));
    if (random.bounded(3) == 0)
        text += QStringLiteral("<data>{'scene': 'a.mb', 'range': '1-10'}</data>\n");
    VnJob job;
    job.decodeFromText(VnString(text.toUtf8().constData()));
    // Adds none, one or two default subjobs. The bound n is drawn once, in the loop's first
    // clause, and not again on each turn.
    for (int i = 0, n = int(random.bounded(3)); i < n; ++i)
        job.subjobs().append(new VnSubjob);
    // Agenda items that share hosts, statuses, addresses and times with the one before, or not.
    for (int i = 0, n = int(random.bounded(6)); i < n; ++i) {
        QString item;
        if (random.bounded(4) != 0)
            item += QStringLiteral("<name>%1</name>\n").arg(pick(random, texts).toHtmlEscaped());
        if (random.bounded(2) != 0)
            item += QStringLiteral("<host>%1</host>\n").arg(pick(random, {"quad01", "quad02", ""}));
        // Only -2 to 2 can come up, so neighbouring items often repeat a value and often differ.
        for (const char* key : {"pid", "id", "sub_id", "time_cumulative"}) {
            if (random.bounded(3) != 0)
                item += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(key)).arg(random.bounded(-2, 3));
        }
        if (random.bounded(2) != 0)
            item += QStringLiteral("<status>\n<object type = 'status'>\n<value>%1</value>\n"
                                   "</object>\n</status>\n")
                        .arg(pick(random, {"336", "16", "4", "32"}));
        // The largest choice, 3232235521, does not fit a signed 32-bit integer, so a path that
        // narrowed it would give a different record.
        if (random.bounded(2) != 0)
            item += QStringLiteral("<address>\n<object type = 'address'>\n<value>%1</value>\n"
                                   "</object>\n</address>\n")
                        .arg(pick(random, {"0", "167772161", "3232235521"}));
        // Four choices make repeats between neighbours common; 1000 and 1001 differ by the
        // smallest step, and -5 adds a negative time.
        for (const char* key : {"time_start", "time_complete", "last_update"}) {
            if (random.bounded(2) != 0)
                item += QStringLiteral("<%1>\n<object type = 'time'>\n<value>%2</value>\n"
                                       "</object>\n</%1>\n")
                            .arg(QLatin1String(key), pick(random, {"0", "1000", "1001", "-5"}));
        }
        auto* work = new VnWork;
        work->decodeFromText(VnString(item.toUtf8().constData()));
        job.agenda().append(work);
    }
    if (random.bounded(4) == 0)
        job.callbacks().append(new VnCallback);
    return job;
}

} // namespace

// The job-list reply decoded straight into records gives what the client library's decoding
// and the conversion of its jobs give.
class TestJobRecordReply : public QObject
{
    Q_OBJECT

private slots:
    // Runs 40 rounds, each comparing one intact reply and up to 20 damaged copies of it, which
    // makes at most 40 * 21 = 840 comparisons.
    void randomReplies()
    {
        // A fixed seed gives the same jobs and the same damage on every run, so a failure can be
        // repeated. Adding or moving a draw changes everything drawn after it.
        QRandomGenerator random(20261217);
        for (int round = 0; round < 40; ++round) {
            QList<VnJob> jobs;
            // Gives 0 to 11 jobs, so an empty list can occur as well.
            for (int i = 0, n = int(random.bounded(0, 12)); i < n; ++i)
                jobs.append(randomJob(random));
            const QByteArray bytes = replyBytes(jobs);
            compareBothPaths(bytes);
            if (QTest::currentTestFailed())
                return;

            // Damaged on the way: bytes changed, and cut short.
            for (int damage = 0; damage < 20 && bytes.size() > 8; ++damage) {
                // Damage starts from the intact bytes each time and does not build up over the
                // turns.
                QByteArray broken = bytes;
                // Changes one to three bytes, leaving the first four alone. The new value may
                // happen to equal the old one.
                for (int flips = 0, n = int(random.bounded(1, 4)); flips < n; ++flips)
                    broken[int(random.bounded(4, broken.size()))] = char(random.bounded(256));
                // Turns 0, 4, 8, 12 and 16 are also shortened, to at least 4 bytes and at least
                // one byte less than before.
                if (damage % 4 == 0)
                    broken.truncate(int(random.bounded(4, broken.size())));
                compareBothPaths(broken);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // A long agenda over the decode's budget is cut at the same item on both paths, and the
    // decode is reported cut.
    void agendaCutAsLibrary()
    {
        VnJob job;
        job.decodeFromText(VnString("<id>7</id>\n"));
        for (int i = 0; i < 300; ++i) {
            auto* work = new VnWork;
            // The integer division gives quad00 for items 0 to 99, quad01 for 100 to 199 and
            // quad02 for the rest, so long runs share a host.
            const QString item =
                QStringLiteral("<name>%1</name>\n<host>quad0%2</host>\n<pid>7</pid>\n")
                    .arg(i)
                    .arg(i / 100);
            work->decodeFromText(VnString(item.toUtf8().constData()));
            job.agenda().append(work);
        }
        const QByteArray bytes = replyBytes({job});
        Records whole;
        int result = 0;
        // Without a tight budget the reply must decode whole; only then does a shorter agenda
        // further down show the effect of the budget.
        QVERIFY(direct(bytes, whole, -1, result));
        QCOMPARE(result, int(VnDecodeOk));
        QCOMPARE(whole.size(), 1);
        QCOMPARE(whole.at(0)->agenda.size(), 300);
        // 7 is the job's id; 299 is both the item's name and its place in the agenda.
        QCOMPARE(whole.at(0)->agenda.at(299).workId, QStringLiteral("7:299"));
        // Tries 4096, 6407, 8718 and so on, below four times the encoded size, so the budget runs
        // out at many different items.
        for (int64_t budget = 4096; budget < bytes.size() * 4; budget += 2311) {
            compareBothPaths(bytes, budget);
            if (QTest::currentTestFailed())
                return;
        }
        Records cut;
        // Leaves room for about 40 work objects beyond the first 4096 bytes, far fewer than 300. A
        // cut decode still counts as a job list and returns what was read.
        QVERIFY(direct(bytes, cut, 4096 + 40 * int64_t(sizeof(VnWork)), result));
        QCOMPARE(result, int(VnDecodeCut));
        QVERIFY(cut.at(0)->agenda.size() < 300);
    }

    // Other content (an error's text, a redirect) is no job list on either path.
    void otherContentIsNoJobList()
    {
        VnMessage message(4);
        message.setContent(new VnJob);
        message.encode();
        compareBothPaths(QByteArray(message.data(), message.size()));
        // A list without jobs is the contrasting case: the right kind of content, with nothing in
        // it.
        compareBothPaths(replyBytes({}));
    }

    // Repeats the comparison with the jobs of a running demo farm, first encoded in this process
    // and then fetched through a client connection.
    void demoFarmJobs()
    {
        vornfarm::Options options = farmtest::testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        const auto farm = farmtest::startFarm(options);
        QVERIFY(farm->isRunning());
        QList<VnJob> jobs;
        {
            // The read lock covers only the copying. It is released at the end of the block,
            // before the farm has to answer the requests below.
            QReadLocker locker(&farm->model().lock());
            for (const auto& entry : farm->model().jobs())
                jobs.append(entry.second);
        }
        QVERIFY(jobs.size() >= 30);
        compareBothPaths(replyBytes(jobs));

        // Over the wire, with the job list's fields: the same jobs as the library's request.
        farmtest::LoopbackClient client;
        client.attach(*farm);
        VnQuery query;
        for (const QString& field : ui::VornUIMainWindow::jobQueryFields())
            query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
        // From here to the end of the test this name hides the helper function direct.
        Records direct;
        QVERIFY(util::JobRecordReply::request(query, direct));
        VnJobList library;
        QVERIFY(vn_request_jobs(query, library));
        QCOMPARE(direct.size(), library.count());
        // Rows are compared by position, so both requests must return the jobs in the same order.
        for (int i = 0; i < direct.size(); ++i) {
            QCOMPARE(direct.at(i)->numericId, int(library.at(i)->id()));
            QCOMPARE(direct.at(i)->name, util::toVornJob(library.at(i))->name);
        }
    }
};

QTEST_GUILESS_MAIN(TestJobRecordReply)
#include "tst_jobrecordreply.moc"
