/*
 * Starts one farm, puts five known jobs into its model and checks what job and host queries return
 * over the supervisor port. Each test builds a VnQuery, sends it through the query helper and
 * compares the ids or fields in the reply with the fixture. The data tables name jobs by id, so
 * they depend on the order in which the jobs are added at the start. The jobs are not changed
 * afterwards; the host test changes the worker's state and sets it back.
 */
#include "FarmFixture.h"
#include "RecordFields.h"
#include "ReplyTags.h"

#include "VnError.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnQuery.h"

#include <QWriteLocker>
#include <QtTest>

using namespace farmtest;
using vornfarm::Farm;
using vornfarm::RecordFields;
using vornfarm::toWire;

namespace {

// The values are chosen so that sorting by priority, by update time and by name each gives a
// different order, and two jobs share a priority to expose tie handling.
struct JobFields
{
    const char* user;
    const char* name;
    int status;
    int priority;
    int timeSubmit;
    int lastUpdate;
    int agendaItems;
};

// Builds a job without an id; the farm numbers it when it is added. Some fields are written by
// column number through RecordFields, such as 5 for the user.
VnJob makeJob(const JobFields& fields)
{
    VnJob job;
    RecordFields::assign(job, 5, VnString(fields.user));
    job.setName(fields.name);
    job.status().setValue(fields.status);
    job.setPriority(fields.priority);
    job.timeSubmit().setValue(fields.timeSubmit);
    job.lastUpdate().setValue(fields.lastUpdate);
    job.setProdShow("show");
    // Work items are named and numbered from 1, so a job with three items holds "1", "2" and "3".
    for (int i = 1; i <= fields.agendaItems; ++i) {
        auto* work = new VnWork;
        RecordFields::assign(*work, 1, VnString(QByteArray::number(i).constData()));
        RecordFields::assign(*work, 8, int32_t(i));
        job.agenda().append(work);
    }
    return job;
}

// "name", "sign", neg and values; a value may lead with its own sign character.
struct FilterFields
{
    QString name;
    QString sign;
    bool negated;
    QStringList values;
};

// Returns a new filter that the caller must hand on, as the tests do by appending it to a query's
// filter list.
VnFilter* makeFilter(const FilterFields& fields)
{
    auto* filter = new VnFilter(toWire(fields.name), toWire(fields.sign), VnString());
    // Emptied first so that the filter carries exactly the given values, and none at all for the
    // "= without values" row.
    filter->values().clear();
    for (const QString& value : fields.values)
        filter->values().append(new VnField(toWire(value)));
    if (fields.negated)
        RecordFields::assign(*filter, 3, true);
    return filter;
}

// Content that is not a job list also gives an empty list, so a test that expects no ids has to
// check the content type separately, as filters() does.
QList<int> idsOf(const VnMessage& reply)
{
    QList<int> ids;
    if (const auto* jobs = dynamic_cast<const VnJobList*>(reply.content())) {
        for (int i = 0; i < jobs->count(); ++i)
            ids.append(jobs->at(i)->id());
    }
    return ids;
}

} // namespace

// Needed for lists of this type to serve as a test column; it has to stand at global scope, after
// the type is complete.
Q_DECLARE_METATYPE(FilterFields)

class TestQueries : public QObject
{
    Q_OBJECT

    std::unique_ptr<Farm> m_farm;
    quint16 m_port = 0;

    // Hands the reply over to the caller and drops the rest of the client result. Tag 100 asks for
    // jobs, 101 for hosts.
    std::unique_ptr<VnMessage> query(VnQuery& query, int tag = 100)
    {
        ClientResult result = clientRequest(m_port, tag, &query);
        return std::move(result.reply);
    }

private slots:
    void initTestCase()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        // Added in this order, the jobs get ids 1 to 5, which the tables below rely on. Jobs 3 and
        // 4, with 0x10 and 0x20, are the ones found by the names "complete" and "failed".
        const JobFields jobs[] = {
            {"alice", "render a", 0x150, 10, 1000, 5000, 3},
            {"bob", "comp B", 0x140, 50, 2000, 3000, 0},
            {"alice", "Render c", 0x10, 50, 3000, 4000, 2},
            {"carol", "sim_d", 0x20, 99, 4000, 2000, 0},
            {"bob", "render e", 0x110, 1, 5000, 6000, 1},
        };
        // The farm is already running, so its model is changed only under the write lock.
        QWriteLocker locker(&m_farm->model().lock());
        for (const JobFields& fields : jobs)
            m_farm->model().addJob(makeJob(fields));
    }

    void cleanupTestCase() { m_farm.reset(); }

    void filters_data()
    {
        QTest::addColumn<QList<FilterFields>>("filters");
        QTest::addColumn<QList<int>>("ids");
        using L = QList<FilterFields>;
        QTest::newRow("no filter") << L{} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("id = any of") << L{{"id", "=", false, {"2", "4"}}} << QList<int>{2, 4};
        // With != a job must differ from every value: job 2 differs from "4" but equals "2", so it
        // is out.
        QTest::newRow("id != all of") << L{{"id", "!=", false, {"2", "4"}}} << QList<int>{1, 3, 5};
        QTest::newRow("id <>") << L{{"id", "<>", false, {"3"}}} << QList<int>{1, 2, 4, 5};
        // Jobs named by id are looked up; the other filters still apply.
        QTest::newRow("id = unknown and repeated")
            << L{{"id", "=", false, {"4", "99", "2", "4"}}} << QList<int>{2, 4};
        QTest::newRow("id = and another filter")
            << L{{"id", "=", false, {"1", "2", "3"}}, {"user", "=", false, {"alice"}}}
            << QList<int>{1, 3};
        // A sign in front of a value applies to that value alone: ">3" gives 4 and 5, and the
        // plain "1" adds job 1.
        QTest::newRow("id = with a value sign")
            << L{{"id", "=", false, {">3", "1"}}} << QList<int>{1, 4, 5};
        // 4294967298 is 2^32 + 2, so cutting it to 32 bits would wrongly find job 2.
        QTest::newRow("id = beyond 32 bits")
            << L{{"id", "=", false, {"-1", "4294967298"}}} << QList<int>{};
        QTest::newRow("id = text") << L{{"id", "=", false, {"x2"}}} << QList<int>{};
        QTest::newRow("= without values") << L{{"id", "=", false, {}}} << QList<int>{};
        QTest::newRow("priority >") << L{{"priority", ">", false, {"10"}}} << QList<int>{2, 3, 4};
        QTest::newRow("priority >=") << L{{"priority", ">=", false, {"50"}}} << QList<int>{2, 3, 4};
        QTest::newRow("priority <") << L{{"priority", "<", false, {"50"}}} << QList<int>{1, 5};
        QTest::newRow("priority <=") << L{{"priority", "<=", false, {"10"}}} << QList<int>{1, 5};
        // An ordering sign looks at its first value only. Below 60 are 10, 50, 50 and 1; if 5
        // counted instead, only job 5 would be left.
        QTest::newRow("first value only")
            << L{{"priority", "<", false, {"60", "5"}}} << QList<int>{1, 2, 3, 5};
        // Compared as text, "10" and "50" would sort before "9" and only 99 would pass.
        QTest::newRow("numbers, not text")
            << L{{"priority", ">", false, {"9"}}} << QList<int>{1, 2, 3, 4};
        QTest::newRow("user name") << L{{"username", "=", false, {"alice"}}} << QList<int>{1, 3};
        QTest::newRow("user alias") << L{{"user", "=", false, {"alice"}}} << QList<int>{1, 3};
        QTest::newRow("negated") << L{{"user", "=", true, {"alice"}}} << QList<int>{2, 4, 5};
        QTest::newRow("status by name")
            << L{{"status", "=", false, {"complete", "failed"}}} << QList<int>{3, 4};
        // 336 is 0x150, the code job 1 really has, yet a status is matched by name only.
        QTest::newRow("status code is no name")
            << L{{"status", "=", false, {"336"}}} << QList<int>{};
        QTest::newRow("regex, any case")
            << L{{"name", "=", false, {"~^render"}}} << QList<int>{1, 3, 5};
        // Unlike the regex above, this match is case-sensitive, so "Render c" is left out.
        QTest::newRow("like") << L{{"name", "=", false, {"%render%"}}} << QList<int>{1, 5};
        QTest::newRow("like one character")
            << L{{"name", "=", false, {"%render _"}}} << QList<int>{1, 5};
        QTest::newRow("wildcard") << L{{"name", "=", false, {"**der*"}}} << QList<int>{1, 3, 5};
        QTest::newRow("exact text") << L{{"name", "=", false, {"render"}}} << QList<int>{};
        QTest::newRow("value sign replaces")
            << L{{"priority", "=", false, {">49"}}} << QList<int>{2, 3, 4};
        // Filters on the same column combine as well: 3000 and 4000 lie in the window, while job 1
        // at 5000 falls just outside.
        QTest::newRow("filters and")
            << L{{"lastupdate", ">=", false, {"3000"}}, {"lastupdate", "<", false, {"5000"}}}
            << QList<int>{2, 3};
        QTest::newRow("time window")
            << L{{"timesubmit", ">=", false, {"2000"}}, {"timesubmit", "<=", false, {"4000"}}}
            << QList<int>{2, 3, 4};
        QTest::newRow("unknown column") << L{{"colour", "=", false, {"red"}}} << QList<int>{};
        // Negation must not turn an unknown column into a match for all jobs.
        QTest::newRow("unknown column, negated")
            << L{{"colour", "=", true, {"red"}}} << QList<int>{};
        QTest::newRow("unknown sign") << L{{"id", "==", false, {"1"}}} << QList<int>{};
    }

    void filters()
    {
        QFETCH(QList<FilterFields>, filters);
        QFETCH(QList<int>, ids);
        VnQuery request;
        for (const FilterFields& fields : filters)
            request.filterList().append(makeFilter(fields));
        const auto reply = query(request);
        QVERIFY(reply);
        QCOMPARE(reply->tag(), 100);
        QCOMPARE(reply->contentType(), 5);
        QCOMPARE(idsOf(*reply), ids);
    }

    void ordering_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("none") << "" << 0 << QList<int>{1, 2, 3, 4, 5};
        // Jobs 2 and 3 both have priority 50 and stay in rising id order even when the sort is
        // descending.
        QTest::newRow("ties by id") << "priority DESC" << 0 << QList<int>{4, 2, 3, 1, 5};
        QTest::newRow("ascending") << "priority ASC" << 0 << QList<int>{5, 1, 2, 3, 4};
        QTest::newRow("default ascending") << "lastupdate" << 0 << QList<int>{4, 2, 3, 1, 5};
        QTest::newRow("newest first") << "lastupdate DESC" << 0 << QList<int>{5, 1, 3, 2, 4};
        // Capitals sort before small letters, so "Render c" comes ahead of "comp B".
        QTest::newRow("exact text") << "name" << 0 << QList<int>{3, 2, 1, 5, 4};
        // The limit cuts the list after sorting, or this row would give 2 and 1. A limit of 0
        // means no limit.
        QTest::newRow("limit") << "id DESC" << 2 << QList<int>{5, 4};
        QTest::newRow("limit alone") << "" << 3 << QList<int>{1, 2, 3};
    }

    void ordering()
    {
        QFETCH(QString, orderBy);
        QFETCH(int, limit);
        QFETCH(QList<int>, ids);
        VnQuery request;
        request.setOrderBy(toWire(orderBy));
        request.setLimit(limit);
        QCOMPARE(idsOf(*query(request)), ids);
    }

    void replyHoldsTheAskedColumns()
    {
        VnQuery request;
        request.fieldList().append(new VnField("name"));
        // An unknown column is passed over without failing the query. The id comes back although
        // it was not asked for.
        request.fieldList().append(new VnField("no_such_column"));
        auto reply = query(request);
        const auto* jobs = dynamic_cast<const VnJobList*>(reply->content());
        QVERIFY(jobs);
        QCOMPARE(jobs->count(), 5);
        const VnJob& first = *jobs->at(0);
        QCOMPARE(first.id(), 1);
        QCOMPARE(text(first.name()), QByteArray("render a"));
        QCOMPARE(first.priority(), VnJob().priority()); // not asked: the default
        QVERIFY(first.user().isEmpty());
        QCOMPARE(first.status().value(), 0);

        // no field list: every column but the lists
        reply = query(*std::make_unique<VnQuery>());
        // The pointer still refers to the previous reply, so it has to be taken again from the new
        // one.
        jobs = dynamic_cast<const VnJobList*>(reply->content());
        const VnJob& full = *jobs->at(0);
        QCOMPARE(full.priority(), 10);
        QCOMPARE(text(full.user()), QByteArray("alice"));
        QCOMPARE(full.status().value(), 0x150);
        QCOMPARE(full.lastUpdate().value(), 5000);
        QCOMPARE(text(full.prodShow()), QByteArray("show"));
        // Job 1 has three work items; they are left out because the list was not asked for by
        // name.
        QCOMPARE(full.agenda().count(), 0);
    }

    void listsOnlyForNamedJobs()
    {
        VnQuery request;
        request.fieldList().append(new VnField("work"));
        auto reply = query(request);
        QCOMPARE(reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        const auto* error = dynamic_cast<const VnError*>(reply->content());
        QVERIFY(error);
        QCOMPARE(error->number(), 3067);

        // The same request is accepted once it names its jobs by id, so the missing id filter was
        // the reason for the refusal.
        request.filterList().append(makeFilter({"id", "=", false, {"1", "3"}}));
        reply = query(request);
        const auto* jobs = dynamic_cast<const VnJobList*>(reply->content());
        QVERIFY(jobs);
        QCOMPARE(jobs->count(), 2);
        QCOMPARE(jobs->at(0)->agenda().count(), 3);
        QCOMPARE(jobs->at(1)->agenda().count(), 2);
        QVERIFY(jobs->at(0)->name().isEmpty());
    }

    void hosts()
    {
        VnQuery request;
        auto reply = query(request, 101);
        QCOMPARE(reply->tag(), 101);
        QCOMPARE(reply->contentType(), 12);
        const auto* hosts = dynamic_cast<const VnHostList*>(reply->content());
        QVERIFY(hosts);
        QCOMPARE(hosts->count(), 1);
        const VnHost& local = *hosts->at(0);
        QCOMPARE(text(local.name()), QByteArray("localhost"));
        QCOMPARE(local.state().value(), 1);
        QCOMPARE(text(local.address().toString()), QByteArray("127.0.0.1"));
        // The last four bytes are those of the worker's address, 127.0.0.1.
        QCOMPARE(text(local.macAddress().value()), QByteArray("02:00:7F:00:00:01"));
        QVERIFY(text(local.resources()).startsWith("host.processors=0/"));
        QVERIFY(!text(local.resources()).contains(' '));
        QVERIFY(text(local.properties()).contains("host.vorn_version=7.5-1"));

        // the worker panel's question: one name, its state
        request.fieldList().append(new VnField("state"));
        request.filterList().append(makeFilter({"name", "=", false, {"localhost"}}));
        QVERIFY(m_farm->set("worker.localhost.state", "down"));
        reply = query(request, 101);
        hosts = dynamic_cast<const VnHostList*>(reply->content());
        QCOMPARE(hosts->count(), 1);
        QCOMPARE(hosts->at(0)->state().value(), 257);
        QVERIFY(!hosts->at(0)->name().isEmpty()); // every field is filled anyway
        // The worker is set back to active before the next query, which expects no host to be
        // down. A state filter that was ignored would still return one host.
        QVERIFY(m_farm->set("worker.localhost.state", "active"));

        VnQuery byState;
        byState.filterList().append(makeFilter({"state", "=", false, {"down"}}));
        const auto byStateReply = query(byState, 101);
        hosts = dynamic_cast<const VnHostList*>(byStateReply->content());
        QCOMPARE(hosts->count(), 0);
    }

    // Both query kinds are refused without content, but differently: the job query returns a
    // VnError with number 3055, the host query only the error tag with no content.
    void queriesNeedTheirContent()
    {
        auto reply = request(m_port, 100);
        QCOMPARE(reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        QCOMPARE(dynamic_cast<const VnError*>(reply->content())->number(), 3055);
        reply = request(m_port, 101);
        QCOMPARE(reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        QVERIFY(!reply->content());
    }
};

QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
