/*
 * Checks when cache::LoneCache runs its compute function: once at construction, and again on the
 * first read after free() or the timer has dropped the value. Each lambda counts its runs, which
 * shows whether a read was answered from memory. Timers fire only while an event loop runs, which
 * QTRY_COMPARE does between its attempts.
 */
#include "cache/LoneCache.h"

#include <QtTest>

#include <memory>

class TestLoneCache : public QObject
{
    Q_OBJECT

private slots:
    void computesOnceAtConstructionAndAnswersFromMemory()
    {
        int computed = 0;
        cache::LoneCache<QMap<QString, int>> cache("ConfigMap", 60000, true, [&] {
            ++computed;
            return QMap<QString, int>{{"computed", computed}};
        });
        QCOMPARE(computed, 1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cache.value().value("computed"), 1);
        QCOMPARE(computed, 1);
    }

    void expiredValueIsComputedAgain()
    {
        int computed = 0;
        cache::LoneCache<int> cache("Users", 20, true, [&] { return ++computed; });
        QCOMPARE(cache.value(), 1);
        // Reads answer 1 until the timer drops the value; the next read computes 2.
        QTRY_COMPARE(cache.value(), 2);
        QCOMPARE(computed, 2);
    }

    void withoutTimerNothingExpires()
    {
        int timedComputed = 0, untimedComputed = 0;
        cache::LoneCache<int> timed("timed", 5, true, [&] { return ++timedComputed; });
        cache::LoneCache<int> untimed("ImageSize:/a.exr", 5, false,
                                      [&] { return ++untimedComputed; });
        // Each expiry needs a read to compute anew, so the values go 1, 2, 3. In that time the
        // untimed cache, with the same interval of 5, stays at 1.
        QTRY_COMPARE(timed.value(), 3);
        QCOMPARE(untimed.value(), 1);
        QCOMPARE(untimedComputed, 1);
    }

    void freeDropsTheValue()
    {
        int computed = 0;
        cache::LoneCache<int> cache("explicit", 0, false, [&] { return ++computed; });
        // free() alone computes nothing: the count stays 1 until the next read makes it 2, and the
        // read after that is answered from memory.
        cache.free();
        QCOMPARE(computed, 1);
        QCOMPARE(cache.value(), 2);
        QCOMPARE(cache.value(), 2);
    }

    void setValueReplacesWithoutComputing()
    {
        int computed = 0;
        using Jobs = std::shared_ptr<QVector<int>>;
        cache::LoneCache<Jobs> cache("query", 60000, true, [&] {
            ++computed;
            return std::make_shared<QVector<int>>(QVector<int>{1});
        });
        cache.set(std::make_shared<QVector<int>>(QVector<int>{7, 8}));
        QCOMPARE(*cache.value(), QVector<int>({7, 8}));
        QCOMPARE(computed, 1);
    }

    void setValueExpiresLikeAComputedOne()
    {
        int computed = 0;
        cache::LoneCache<int> cache("set", 20, true, [&] { return ++computed; });
        cache.free();
        cache.set(42);
        QCOMPARE(cache.value(), 42);
        // Construction already made the count 1, so the first computation after 42 expires gives
        // 2.
        QTRY_COMPARE(cache.value(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLoneCache)
#include "tst_lonecache.moc"
