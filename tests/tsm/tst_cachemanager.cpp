/*
 * Exercises the static cache::CacheManager with empty entries, checking what it stores, replaces,
 * refuses and reports. The manager's contents outlive a single test function, so the functions use
 * category names of their own and need no clean-up between them. Failed checks surface as
 * AssertionFailureError, which failureOf() turns into text for comparison, while a RecordingLogger
 * hooked into the LogManager captures the verbose log. The last test runs the same calls from
 * eight threads and then works out which entries must remain.
 */
#include "RecordingLogger.h"
#include "cache/CacheManager.h"
#include "cache/ICacheable.h"
#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Empty bodies are enough here, since the tests compare which object comes back and when it is
// destroyed, not what it loads.
class DummyEntry : public cache::ICacheable
{
public:
    void load() override {}
    void unload() override {}
};

// Runs the call and returns the assertion's message. Without a throw it returns a marker text, so
// a QCOMPARE against the expected message fails and shows why. Exceptions of other types pass
// through to the caller.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    return QStringLiteral("<no assertion failure>");
}

} // namespace

class TestCacheManager : public QObject
{
    Q_OBJECT

private:
    // Shared with the LogManager; this handle lets the tests read and clear what was logged.
    std::shared_ptr<RecordingLogger> m_verbose = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase() { logging::LogManager::addLogger(LOG_LEVEL_VERBOSE, m_verbose); }
    // QtTest runs this before each test function and again before each data row, so no row sees an
    // earlier row's messages.
    void init() { m_verbose->clear(); }

    void addedEntryIsReturned()
    {
        auto entry = std::make_shared<DummyEntry>();
        cache::CacheManager::add("logs", "job 1", entry);
        QVERIFY(cache::CacheManager::contains("logs", "job 1"));
        QCOMPARE(cache::CacheManager::get("logs", "job 1"),
                 std::shared_ptr<cache::ICacheable>(entry));
        // An entry is found by category and name together: the same name under another category
        // does not count.
        QVERIFY(!cache::CacheManager::contains("logs", "job 2"));
        QVERIFY(!cache::CacheManager::contains("images", "job 1"));
    }

    void addReplacesAndReleasesPreviousEntry()
    {
        auto first = std::make_shared<DummyEntry>();
        // A weak pointer observes the entry without keeping it alive.
        std::weak_ptr<DummyEntry> firstWatch = first;
        cache::CacheManager::add("replace", "entry", first);
        // From here the manager holds the last reference, so the entry's lifetime shows whether
        // the manager owns it and when it lets go.
        first.reset();
        QVERIFY(!firstWatch.expired());
        auto second = std::make_shared<DummyEntry>();
        cache::CacheManager::add("replace", "entry", second);
        QVERIFY(firstWatch.expired());
        QCOMPARE(cache::CacheManager::get("replace", "entry"),
                 std::shared_ptr<cache::ICacheable>(second));
    }

    void nullEntryIsRefused()
    {
        QCOMPARE(failureOf([] { cache::CacheManager::add("nullcat", "broken", nullptr); }),
                 QStringLiteral("Attempting to add cache 'broken' but it is invalid"));
        // Nothing was stored, not even the category.
        QVERIFY(!cache::CacheManager::contains("nullcat", "broken"));
        QCOMPARE(failureOf([] { cache::CacheManager::get("nullcat", "broken"); }),
                 QStringLiteral("CacheManager does not contain category 'nullcat'"));
    }

    void getFailures_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing category") << "nocat"
                                          << "any"
                                          << "CacheManager does not contain category 'nocat'";
        // This row and the next need the category to exist; getFailures() creates it before it
        // calls get().
        QTest::newRow("missing name") << "failures"
                                      << "absent"
                                      << "CacheManager category 'failures' does not contain "
                                         "cache 'absent'";
        // A removed name gives a different message from one that was never added, so callers can
        // tell the two apart.
        QTest::newRow("removed entry") << "failures"
                                       << "removed"
                                       << "CacheManager contains failures::removed but it is "
                                          "invalid";
    }

    void getFailures()
    {
        QFETCH(QString, category);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Repeated for each row: add() puts "removed" back before remove() takes it out, so the
        // rows do not depend on their order.
        cache::CacheManager::add("failures", "present", std::make_shared<DummyEntry>());
        cache::CacheManager::add("failures", "removed", std::make_shared<DummyEntry>());
        cache::CacheManager::remove("failures", "removed");
        // Drops whatever the set-up calls logged, leaving just the messages of the get() below.
        m_verbose->clear();

        QCOMPARE(failureOf([&] { cache::CacheManager::get(category, name); }), expected);
        // Only a missing category is announced as a debug line before the check fails.
        const bool categoryMissing = category == QStringLiteral("nocat");
        QCOMPARE(m_verbose->messages().contains(
                     QStringLiteral("Category \"nocat\" missing from cacheManager")),
                 categoryMissing);
        // The mutex was released as the exception left: the manager still answers.
        QVERIFY(cache::CacheManager::contains("failures", "present"));
    }

    void removedEntryCanBeAddedAgain()
    {
        auto entry = std::make_shared<DummyEntry>();
        cache::CacheManager::add("again", "entry", entry);
        cache::CacheManager::remove("again", "entry");
        QVERIFY(!cache::CacheManager::contains("again", "entry"));
        cache::CacheManager::add("again", "entry", entry);
        QVERIFY(cache::CacheManager::contains("again", "entry"));
        QCOMPARE(cache::CacheManager::get("again", "entry"),
                 std::shared_ptr<cache::ICacheable>(entry));
    }

    void removeOfUnknownEntryDoesNothing()
    {
        // Covers both cases, first an unknown category and then an unknown name in a category that
        // exists.
        cache::CacheManager::remove("neverseen", "x");
        cache::CacheManager::add("known", "x", std::make_shared<DummyEntry>());
        cache::CacheManager::remove("known", "y");
        QVERIFY(!cache::CacheManager::contains("neverseen", "x"));
        QVERIFY(cache::CacheManager::contains("known", "x"));
    }

    void usedFromSeveralThreads()
    {
        constexpr int threads = 8, rounds = 500;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop variable changes while the workers run;
            // rounds is a constant expression and needs no capture.
            workers << QThread::create([t] {
                for (int i = 0; i < rounds; ++i) {
                    const QString category = QStringLiteral("shared%1").arg(i % 7);
                    // The thread number is part of the name, so threads share the seven categories
                    // but never an entry. Each entry's final state therefore depends on one
                    // thread's own order of calls.
                    const QString name = QStringLiteral("entry%1-%2").arg(t).arg(i % 13);
                    cache::CacheManager::add(category, name, std::make_shared<DummyEntry>());
                    if (cache::CacheManager::contains(category, name))
                        cache::CacheManager::get(category, name);
                    if (i % 3 == 0)
                        cache::CacheManager::remove(category, name);
                }
            });
            workers.last()->start();
        }
        for (QThread* worker : workers) {
            // The time limit turns a deadlock into a failed test. A worker is deleted after its
            // wait because a QThread must not be destroyed while running.
            QVERIFY(worker->wait(60000));
            delete worker;
        }
        // Every entry a thread added last and did not remove is there.
        for (int t = 0; t < threads; ++t) {
            for (int n = 0; n < 13; ++n) {
                // The last round that used this name decides the result. For n = 0 that is round
                // 494: category shared4, and 494 % 3 is 2, so the entry stays. For n = 1 it is
                // round 495: category shared5, divisible by 3, so the entry was removed.
                int lastRound = -1;
                for (int i = 0; i < rounds; ++i)
                    if (i % 13 == n)
                        lastRound = i;
                const QString category = QStringLiteral("shared%1").arg(lastRound % 7);
                const QString name = QStringLiteral("entry%1-%2").arg(t).arg(n);
                QCOMPARE(cache::CacheManager::contains(category, name), lastRound % 3 != 0);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCacheManager)
#include "tst_cachemanager.moc"
