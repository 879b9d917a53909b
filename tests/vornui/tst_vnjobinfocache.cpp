// Job and worker information from the stand-in farm over loopback: conversion of what the
// supervisor sends, the per-query cache with its keys and expiry, and the job-list limits.
#include "../vornfarm/ClientFixture.h"

#include "supervisor/JobListLimits.h"
#include "supervisor/VnjobinfoCache.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"

#include "VnQuery.h"
#include "VnRequests.h"
#include "VnTime.h"

#include <QTemporaryDir>

using namespace farmtest;
using util::VnjobinfoCache;
using util::VornJobVector;

namespace {

VnQuery queryOf(const QList<VnFilter*>& filters, const QStringList& fields = {})
{
    VnQuery query;
    for (const QString& field : fields)
        query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
    for (VnFilter* filter : filters)
        query.filterList().append(filter);
    return query;
}

VnFilter* filter(const char* name, const char* sign, int value)
{
    return new VnFilter(name, sign, VnString(value));
}

QList<int> idsOf(const VornJobVector& jobs)
{
    QList<int> ids;
    for (const auto& job : jobs)
        ids.append(job->numericId);
    return ids;
}

int32_t farmNow()
{
    VnTime now;
    now.setNow();
    return now.value();
}

// A query narrowed by the limits, and the farm time they were taken at.
int32_t limitedQuery(VnQuery& query)
{
    for (;;) {
        VnQuery attempt = query;
        const int32_t before = farmNow();
        util::applyJobListLimits(attempt);
        if (farmNow() == before) { // not across a second boundary
            query = attempt;
            return before;
        }
    }
}

void setLimits(int days, int jobs, bool byLastUpdate)
{
    config::ConfigManager::get(UI_JOB_LIMIT_N_DAYS)->setValue(days, true);
    config::ConfigManager::get(UI_JOB_LIMIT_N_JOBS)->setValue(jobs, true);
    config::ConfigManager::get(UI_JOB_LIMIT_LAST_UPDATE)->setValue(byLastUpdate, true);
}

struct FilterText
{
    QString name, sign, value;
};

QList<FilterText> filtersOf(const VnQuery& query)
{
    QList<FilterText> texts;
    for (const VnFilter* f : query.filterList())
        texts.append({QString::fromUtf8(text(f->name())), QString::fromUtf8(text(f->sign())),
                      QString::fromUtf8(text(f->values().at(0)->name()))});
    return texts;
}

} // namespace

class TestVnjobinfoCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    quint16 m_port = 0;
    QList<int> m_ids;

    int submitOne(const char* name)
    {
        const QList<int> ids = submit(m_port, {newJob(name)});
        return ids.value(0, -1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        m_client.attach(*m_farm);
        m_ids = submit(m_port, {newJob("alpha", {"1", "2"}), newJob("beta"), newJob("gamma")});
        QCOMPARE(m_ids, (QList<int>{1, 2, 3}));
    }

    void cleanupTestCase()
    {
        m_client.detach();
        m_farm.reset();
    }

    void init() { vn_set_client_timeout(10000); }

    void jobsAndWorkersFromTheFarm()
    {
        VornJobVector jobs;
        VnjobinfoCache::fetchJobs(queryOf({filter("id", "<=", 3)}), jobs);
        QCOMPARE(idsOf(jobs), (QList<int>{1, 2, 3}));
        QCOMPARE(jobs.at(0)->name, QStringLiteral("alpha"));
        QCOMPARE(jobs.at(0)->user, me());
        QCOMPARE(jobs.at(0)->todo, 2);
        QCOMPARE(jobs.at(0)->priority, 100);
        QVERIFY(jobs.at(0)->timeSubmit.isValid());
        // not started yet
        QCOMPARE(jobs.at(0)->timeStart, QVariant(QStringLiteral("--")));
        QVERIFY(jobs.at(0)->agenda.isEmpty()); // asked for without the "work" field

        VornJobVector detailed;
        VnjobinfoCache::fetchJobs(queryOf({filter("id", "=", 1)}, {"work", "name"}), detailed);
        QCOMPARE(detailed.size(), 1);
        QCOMPARE(detailed.at(0)->agenda.size(), 2);
        QCOMPARE(detailed.at(0)->agenda.at(1).workId, QStringLiteral("1:2"));

        util::VornWorkerVector workers;
        VnjobinfoCache::fetchWorkers(VnQuery(), workers);
        QCOMPARE(workers.size(), 1);
        const auto& worker = workers.at(0);
        QCOMPARE(worker->name, QStringLiteral("localhost"));
        QCOMPARE(worker->state, QStringLiteral("idle")); // nothing runs with manual ticks
        QVERIFY(worker->processors > 0);
        QVERIFY(worker->numericId != 0);
        QVERIFY(worker->lastUpdate.isValid());
    }

    // A reply that failed leaves nothing behind but the debug line.
    void failedRequest()
    {
        VornJobVector jobs;
        QTest::ignoreMessage(QtDebugMsg, "Job info didn't work");
        // the agenda without an id filter is refused by the supervisor
        VnjobinfoCache::fetchJobs(queryOf({}, {"work"}), jobs);
        QVERIFY(jobs.isEmpty());
    }

    void closedWhileTimeoutIsOneMillisecond()
    {
        vn_set_client_timeout(1);
        VornJobVector jobs{std::make_shared<type::VornJob>()};
        util::VornWorkerVector workers;
        VnjobinfoCache::fetchJobs(VnQuery(), jobs);
        VnjobinfoCache::fetchJobsCached(queryOf({filter("id", ">", 0)}), jobs, 10000);
        VnjobinfoCache::fetchWorkers(VnQuery(), workers);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.at(0)->numericId, 0);
        QVERIFY(workers.isEmpty());
    }

    // Within its keep time a query is answered from the cache: the same records, and a job
    // submitted since does not show.
    void cachedWithinKeepTime()
    {
        const auto query = [] {
            return queryOf({filter("id", "<", 100)}, {"name"});
        };
        VornJobVector first, second;
        VnjobinfoCache::fetchJobsCached(query(), first, 60000);
        const int added = submitOne("delta");
        QVERIFY(added > 3);
        VnjobinfoCache::fetchJobsCached(query(), second, 60000);
        QCOMPARE(idsOf(second), idsOf(first));
        QVERIFY(!idsOf(second).contains(added));
        QCOMPARE(second.at(0).get(), first.at(0).get());
        // the uncached path sees it
        VornJobVector fresh;
        VnjobinfoCache::fetchJobs(query(), fresh);
        QVERIFY(idsOf(fresh).contains(added));
    }

    // Signs, limits and orders are part of the key: such queries never share an answer.
    void differentQueriesNeverShare_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("sign") << "sign";
        QTest::newRow("limit") << "limit";
        QTest::newRow("order") << "order";
        QTest::newRow("negation") << "negation";
    }

    void differentQueriesNeverShare()
    {
        QFETCH(QString, variant);
        VnQuery a = queryOf({filter("id", ">=", 2)}, {"name"});
        VnQuery b = queryOf({filter("id", ">=", 2)}, {"name"});
        if (variant == "sign") {
            b = queryOf({filter("id", ">", 2)}, {"name"});
        } else if (variant == "limit") {
            b.setLimit(1);
        } else if (variant == "order") {
            a.setOrderBy("id DESC");
            b.setOrderBy("id ASC");
        } else {
            auto* negated = filter("id", ">=", 2);
            vornfarm::RecordFields::assign(*negated, 3, true);
            b = queryOf({negated}, {"name"});
        }
        QVERIFY(VnjobinfoCache::queryKey(a, 0) != VnjobinfoCache::queryKey(b, 0));
        VornJobVector fromA, fromB, direct;
        VnjobinfoCache::fetchJobsCached(a, fromA, 60000);
        VnjobinfoCache::fetchJobsCached(b, fromB, 60000);
        VnjobinfoCache::fetchJobs(b, direct);
        QCOMPARE(idsOf(fromB), idsOf(direct));
        QVERIFY(idsOf(fromA) != idsOf(fromB));
    }

    // Texts are kept apart: moving a character from one name to the next makes another key.
    void keysDoNotRunTogether()
    {
        const VnQuery ab = queryOf({}, {"ab", "c"});
        const VnQuery bc = queryOf({}, {"a", "bc"});
        QVERIFY(VnjobinfoCache::queryKey(ab, 0) != VnjobinfoCache::queryKey(bc, 0));
        QVERIFY(VnjobinfoCache::queryKey(VnQuery(), 0).isEmpty());
        QVERIFY(!VnjobinfoCache::queryKey(queryOf({}, {"name"}), 0).isEmpty());
    }

    // A bound of "the last N days" moves with the clock but keeps its key, so the list of a
    // window with limits is still served from the cache; another N is another key.
    void timeBoundsRelativeToNow()
    {
        setLimits(2, 0, false);
        VnQuery early = queryOf({}, {"name"});
        const int32_t now = limitedQuery(early);
        const QString earlyKey = VnjobinfoCache::queryKey(early, now);
        VnQuery later = queryOf({}, {"name"});
        QCOMPARE(VnjobinfoCache::queryKey(later, limitedQuery(later)), earlyKey);
        // the same window seen a minute later
        VnQuery shifted = queryOf({filter("timesubmit", ">=", now + 60 - 2 * 86400),
                                   filter("timesubmit", "<=", now + 60)},
                                  {"name"});
        QCOMPARE(VnjobinfoCache::queryKey(shifted, now + 60), earlyKey);
        // values of other columns stay as they are, whatever the time
        VnQuery byId = queryOf({filter("id", ">=", 5)});
        QCOMPARE(VnjobinfoCache::queryKey(byId, now), VnjobinfoCache::queryKey(byId, now + 1));

        setLimits(3, 0, false);
        VnQuery wider = queryOf({}, {"name"});
        QVERIFY(VnjobinfoCache::queryKey(wider, limitedQuery(wider)) != earlyKey);
        setLimits(0, 0, false);
    }

    // Entries past their keep time are refetched and leave the table.
    void expiryDropsEntries()
    {
        const int lasting = VnjobinfoCache::cachedQueryCount(); // kept for a minute
        for (int i = 0; i < 20; ++i) {
            VornJobVector jobs;
            VnjobinfoCache::fetchJobsCached(queryOf({filter("id", "=", 1000 + i)}), jobs, 1);
        }
        QVERIFY(VnjobinfoCache::cachedQueryCount() > lasting);
        const auto query = [] {
            return queryOf({filter("id", "=", 1)}, {"name"});
        };
        VornJobVector first;
        VnjobinfoCache::fetchJobsCached(query(), first, 1);
        QCOMPARE(idsOf(first), QList<int>{1});
        VornJobVector again;
        QTRY_VERIFY_WITH_TIMEOUT((VnjobinfoCache::fetchJobsCached(query(), again, 1),
                                  again.value(0) && again.at(0).get() != first.at(0).get()),
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT((VnjobinfoCache::fetchJobsCached(query(), again, 1),
                                   VnjobinfoCache::cachedQueryCount()),
                                  lasting + 1, 5000);
    }

    // A query without fields, filters, limit or order is fetched once per process.
    void fullEntry()
    {
        VornJobVector first, second;
        VnjobinfoCache::fetchJobsCached(VnQuery(), first, 1);
        QVERIFY(first.size() >= 3);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        const int added = submitOne("epsilon");
        QVERIFY(added > 0);
        QTRY_VERIFY(sinceFirst.hasExpired(5)); // well past the keep time the first caller gave
        VnjobinfoCache::fetchJobsCached(VnQuery(), second, 1);
        QCOMPARE(second.size(), first.size());
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(second.at(i).get(), first.at(i).get());
    }

    // Two threads asking for one new query fetch it once and see the same records.
    void concurrentCallersShareOneFetch()
    {
        const auto query = [] {
            return queryOf({filter("id", "<=", 2)}, {"name", "user"});
        };
        VornJobVector a, b;
        QThread* other =
            QThread::create([&] { VnjobinfoCache::fetchJobsCached(query(), a, 60000); });
        other->start();
        VnjobinfoCache::fetchJobsCached(query(), b, 60000);
        QVERIFY(other->wait(20000));
        delete other;
        QCOMPARE(a.size(), 2);
        QCOMPARE(a.at(0).get(), b.at(0).get());
    }

    void jobListLimits_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("byLastUpdate");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("filters"); // "name sign offset-from-now"
        QTest::newRow("none") << 0 << 0 << false << 0 << "" << QStringList();
        QTest::newRow("jobs") << 0 << 2 << false << 2 << "id DESC" << QStringList();
        QTest::newRow("days") << 1 << 0 << false << 0 << ""
                              << QStringList{"timesubmit >= -86400", "timesubmit <= 0"};
        QTest::newRow("both") << 2 << 5 << false << 5 << "id DESC"
                              << QStringList{"timesubmit >= -172800", "timesubmit <= 0"};
        QTest::newRow("by last update")
            << 1 << 3 << true << 3 << "lastupdate DESC" << QStringList{"lastupdate > -86400"};
        QTest::newRow("negative") << -1 << -4 << true << 0 << "" << QStringList();
    }

    void jobListLimits()
    {
        QFETCH(int, days);
        QFETCH(int, jobs);
        QFETCH(bool, byLastUpdate);
        QFETCH(int, limit);
        QFETCH(QString, order);
        QFETCH(QStringList, filters);
        setLimits(days, jobs, byLastUpdate);
        VnQuery query;
        const int32_t before = farmNow();
        util::applyJobListLimits(query);
        const int32_t after = farmNow();
        setLimits(0, 0, false);
        QCOMPARE(query.limit(), limit);
        QCOMPARE(QString::fromUtf8(text(query.orderBy())), order);
        const QList<FilterText> added = filtersOf(query);
        QCOMPARE(added.size(), filters.size());
        for (int i = 0; i < filters.size(); ++i) {
            const QStringList expected = filters.at(i).split(' ');
            QCOMPARE(added.at(i).name, expected.at(0));
            QCOMPARE(added.at(i).sign, expected.at(1));
            const qint64 value = added.at(i).value.toLongLong();
            const qint64 offset = expected.at(2).toLongLong();
            QVERIFY2(value >= before + offset && value <= after + offset,
                     qPrintable(added.at(i).value));
        }
    }

    // The limits as the farm applies them: the newest jobs first, recent ones only.
    void jobListLimitsAtTheFarm()
    {
        setLimits(1, 2, false);
        VnQuery query;
        query.fieldList().append(new VnField("name"));
        util::applyJobListLimits(query);
        setLimits(0, 0, false);
        VornJobVector newest;
        VnjobinfoCache::fetchJobs(query, newest);
        const int last = m_farm->model().nextJobId() - 1;
        QCOMPARE(idsOf(newest), (QList<int>{last, last - 1}));
    }
};

QTEST_MAIN(TestVnjobinfoCache)
#include "tst_vnjobinfocache.moc"
