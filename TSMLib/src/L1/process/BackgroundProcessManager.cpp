/*
 * Runs named functions repeatedly, each on its own QTimer, and keeps them in a map by category and
 * name. addTask() stores the entry and starts the timer; each timeout calls runTask(), which looks
 * the entry up by both keys and calls its function. The map has no lock, so calls have to stay on
 * the manager's thread.
 */
#include "process/BackgroundProcessManager.h"

#include <QTimer>

namespace process {

BackgroundProcessManager::BackgroundProcessManager() = default;

BackgroundProcessManager::~BackgroundProcessManager() = default;

std::shared_ptr<BackgroundProcessManager> BackgroundProcessManager::instance()
{
    static const std::shared_ptr<BackgroundProcessManager> manager(new BackgroundProcessManager);
    return manager;
}

void BackgroundProcessManager::addTask(const QString& category, const QString& name,
                                       const std::function<void()>& task, int intervalMs)
{
    const auto manager = instance();
    auto& categoryTasks = manager->m_tasks[category];
    const auto existing = categoryTasks.find(name);
    if (existing != categoryTasks.end()) {
        // Later, not now: the old task may be the one that is replacing itself.
        QTimer* oldTimer = existing->timer;
        // Stopped and disconnected first, so the old timer cannot fire while it waits for
        // deletion.
        oldTimer->stop();
        oldTimer->disconnect();
        oldTimer->setParent(nullptr);
        oldTimer->deleteLater();
        categoryTasks.erase(existing);
    }

    auto* timer = new QTimer(manager.get());
    categoryTasks.insert(name, BackgroundTask{category, name, task, timer});
    BackgroundProcessManager* rawManager = manager.get();
    // The lambda captures the keys, not the function, so a timeout runs whatever the map holds
    // under them.
    connect(
        timer, &QTimer::timeout, rawManager,
        [rawManager, category, name] { rawManager->runTask(category, name); },
        Qt::DirectConnection);
    timer->start(intervalMs);
}

void BackgroundProcessManager::runTask(const QString& category, const QString& name)
{
    const auto categoryIt = m_tasks.constFind(category);
    if (categoryIt == m_tasks.constEnd())
        return;
    const auto taskIt = categoryIt->constFind(name);
    if (taskIt == categoryIt->constEnd())
        return;
    // A copy, so that a task that replaces itself keeps running to its end.
    const BackgroundTask entry = taskIt.value();
    entry.task();
}

} // namespace process
