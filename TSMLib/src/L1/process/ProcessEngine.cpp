/*
 * Keeps one QThreadPool per category, so a busy category does not use up the threads of another
 * pool. run() and clear() reach a pool through poolOf(), which creates a missing one only for
 * run(). Pools are handed out as shared pointers and so stay alive while a caller uses them.
 * waitForDone() goes through the pools in turn and lets go of those that do not finish in time.
 */
#include "process/ProcessEngine.h"

#include "util/Assert.h"
#include "util/VornUIError.h"

#include <QDeadlineTimer>
#include <QRunnable>
#include <QThreadPool>

#include <new>

namespace process {

ProcessEngine::ProcessEngine() = default;

ProcessEngine::~ProcessEngine() = default;

std::shared_ptr<ProcessEngine> ProcessEngine::instance()
{
    static const std::shared_ptr<ProcessEngine> engine(new ProcessEngine);
    return engine;
}

void ProcessEngine::run(const QString& category, QRunnable* task)
{
    exception::assertCondition(task != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Internal task is invalid"));
    instance()->poolOf(category, true)->start(task, 0);
}

void ProcessEngine::clear(const QString& category)
{
    if (const auto categoryPool = instance()->poolOf(category, false))
        categoryPool->clear();
}

QStringList ProcessEngine::waitForDone(int milliseconds)
{
    const auto engine = instance();
    QMap<QString, std::shared_ptr<QThreadPool>> pools;
    {
        QMutexLocker locker(&engine->m_poolsMutex);
        // A copy, so that the mutex is free during the wait and the loop can remove entries from
        // the original map.
        pools = engine->m_pools;
    }
    const QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever
                                                   : QDeadlineTimer(milliseconds));
    QStringList abandoned;
    for (auto it = pools.cbegin(); it != pools.cend(); ++it) {
        const auto& categoryPool = it.value();
        // One deadline serves all pools: of 1000 ms, a first pool that takes 700 leaves 300 for
        // the next.
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        if (categoryPool->waitForDone(static_cast<int>(left)))
            continue;
        categoryPool->clear();
        abandoned << QStringLiteral("%1 (%2 running)")
                         .arg(it.key())
                         .arg(categoryPool->activeThreadCount());
        // A pool's destructor waits for its tasks: this one is kept, never destroyed.
        static auto* const s_letGo = new QList<std::shared_ptr<QThreadPool>>;
        QMutexLocker locker(&engine->m_poolsMutex);
        // A later run() for this category makes a new pool. The mutex also guards the list of
        // pools let go.
        engine->m_pools.remove(it.key());
        s_letGo->append(categoryPool);
    }
    return abandoned;
}

std::shared_ptr<QThreadPool> ProcessEngine::pool(const QString& category)
{
    return instance()->poolOf(category, false);
}

std::shared_ptr<QThreadPool> ProcessEngine::poolOf(const QString& category, bool create)
{
    // Lookup and insertion share one lock, so two threads that bring a category's first tasks get
    // the same pool.
    QMutexLocker locker(&m_poolsMutex);
    auto it = m_pools.find(category);
    if (it != m_pools.end())
        return it.value();
    if (!create)
        return nullptr;
    auto* newPool = new (std::nothrow) QThreadPool;
    if (!newPool)
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    std::shared_ptr<QThreadPool> categoryPool(newPool);
    m_pools.insert(category, categoryPool);
    return categoryPool;
}

} // namespace process
