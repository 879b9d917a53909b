// The list source: feed changes merged into one batch per flush (latest change of an id wins, a
// removal and a change cancel each other), a backlog handed out in slices that keep each turn of
// the event loop short, and full fetches that never take a list back in time.
#include "listdata/ListSource.h"

#include "supervisor/record/VornJob.h"

#include <QThread>
#include <QtTest>

#include <atomic>

using listdata::ListSource;

namespace {

type::VornItemData row(int id, const QString& status)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    job->status = status;
    type::VornItemData data;
    data.values = {{0, id}, {2, status}};
    data.element = job;
    return data;
}

type::VornItemModelData rows(std::initializer_list<std::pair<int, QString>> entries)
{
    type::VornItemModelData map;
    for (const auto& entry : entries)
        map.insert(entry.first, row(entry.first, entry.second));
    return map;
}

QString statusOf(const type::VornItemModelData& map, int id)
{
    return map.value(id).values.value(2).toString();
}

} // namespace

class TestListSource : public QObject
{
    Q_OBJECT

private slots:
    // What the feed said last about an id is what the lists see, once, in one batch.
    void mergesIntoOneBatch()
    {
        ListSource source(ListSource::Kind::Jobs);
        QList<QPair<type::VornItemModelData, QVariantList>> batches;
        connect(&source, &ListSource::changed,
                [&batches](const type::VornItemModelData& updated, const QVariantList& removed) {
                    batches.append({updated, removed});
                });
        source.mergeUpdated(rows({{1, "running"}, {2, "pending"}}));
        source.mergeUpdated(rows({{1, "complete"}}));
        source.mergeRemoved({3});
        source.mergeUpdated(rows({{3, "pending"}})); // back after its removal
        source.mergeUpdated(rows({{4, "pending"}}));
        source.mergeRemoved({4}); // gone after its change
        source.mergeRemoved({5});
        QCOMPARE(source.pendingCount(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 1, 5000);
        QTest::qWait(3 * ListSource::kFlushIntervalMs);
        QCOMPARE(batches.size(), 1);
        const auto updated = batches.first().first;
        const auto removed = batches.first().second;
        QCOMPARE(updated.keys(), (QList<QVariant>{1, 2, 3}));
        QCOMPARE(statusOf(updated, 1), QStringLiteral("complete"));
        QCOMPARE(statusOf(updated, 3), QStringLiteral("pending"));
        QCOMPARE(removed, (QVariantList{4, 5}));
        QCOMPARE(source.pendingCount(), 0);
    }

    // Merges come from the feed's own thread; every change arrives, in the order of the feed.
    void mergesFromAnotherThread()
    {
        ListSource source(ListSource::Kind::Jobs);
        type::VornItemModelData seen;
        connect(&source, &ListSource::changed,
                [&seen](const type::VornItemModelData& updated, const QVariantList& removed) {
                    for (auto it = updated.cbegin(); it != updated.cend(); ++it)
                        seen.insert(it.key(), it.value());
                    for (const QVariant& id : removed)
                        seen.remove(id);
                });
        std::unique_ptr<QThread> feed(QThread::create([&source] {
            for (int round = 0; round < 50; ++round) {
                for (int id = 0; id < 200; ++id)
                    source.mergeUpdated(rows({{id, QString::number(round)}}));
                source.mergeRemoved({round});
            }
        }));
        feed->start();
        QTRY_VERIFY_WITH_TIMEOUT(feed->isFinished(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(source.pendingCount(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 200 - 1, 5000); // round 49 removed id 49
        QVERIFY(!seen.contains(49));
        QCOMPARE(statusOf(seen, 0), QStringLiteral("49"));
        QCOMPARE(statusOf(seen, 199), QStringLiteral("49"));
    }

    // A backlog larger than a slice goes out in slices, each in a turn of its own, and the next
    // slice is sized to what the last one cost.
    void slicesABacklog()
    {
        ListSource source(ListSource::Kind::Jobs);
        int batches = 0;
        int handed = 0;
        int largest = 0;
        connect(&source, &ListSource::changed,
                [&](const type::VornItemModelData& updated, const QVariantList&) {
                    ++batches;
                    handed += updated.size();
                    largest = qMax(largest, updated.size());
                    // A slow list: 20 µs a row.
                    QElapsedTimer spin;
                    spin.start();
                    while (spin.nsecsElapsed() < qint64(updated.size()) * 20000) {
                    }
                });
        type::VornItemModelData backlog;
        for (int id = 0; id < 10000; ++id)
            backlog.insert(id, row(id, "running"));
        source.mergeUpdated(backlog);
        QTRY_COMPARE_WITH_TIMEOUT(handed, 10000, 20000);
        QVERIFY2(batches > 2, qPrintable(QString::number(batches)));
        QCOMPARE(source.pendingCount(), 0);
        QVERIFY(largest <= 1000);
    }

    // Changes that came while a fetch ran are laid over its answer; a reload asked for meanwhile
    // makes it ask again.
    void fetchNeverGoesBack()
    {
        ListSource source(ListSource::Kind::Jobs);
        std::atomic<int> calls{0};
        source.setFetcher([&] {
            const int call = ++calls;
            if (call == 1) {
                // While the farm answers: a change, a removal and a reload.
                source.mergeUpdated(rows({{1, "complete"}}));
                source.mergeRemoved({2});
                source.invalidateFetches();
            }
            return rows({{1, "running"}, {2, "running"}, {3, QString::number(call)}});
        });
        const type::VornItemModelData answer = source.fetchFunction()();
        QCOMPARE(calls.load(), 2);
        QCOMPARE(answer.keys(), (QList<QVariant>{1, 3}));
        QCOMPARE(statusOf(answer, 1), QStringLiteral("complete"));
        QCOMPARE(statusOf(answer, 3), QStringLiteral("2"));

        // A fetch that keeps overlapping reloads still answers.
        calls = 0;
        source.setFetcher([&] {
            ++calls;
            source.invalidateFetches();
            return rows({{7, "pending"}});
        });
        QCOMPARE(source.fetch().keys(), (QList<QVariant>{7}));
        QCOMPARE(calls.load(), ListSource::kFetchAttempts);
    }
};

QTEST_MAIN(TestListSource)
#include "tst_listsource.moc"
