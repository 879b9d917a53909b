#pragma once

#include "util/NonCopyable.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class QRunnable;
class QThreadPool;

namespace process {

// Named thread pools: one pool per category, made on its first task and kept until exit.
// Tasks may be started from several threads at once.
class ProcessEngine : public type::NonCopyable
{
public:
    ~ProcessEngine() override;

    static std::shared_ptr<ProcessEngine> instance();

    // Starts the task on the category's pool, which takes it over as Qt does.
    static void run(const QString& category, QRunnable* task);
    // Drops the category's queued tasks; running ones finish.
    static void clear(const QString& category);
    // Waits until every pool has run all its tasks (at exit, before Python ends), at most
    // milliseconds in all (negative: no limit). A pool still busy then drops its queued tasks
    // and is let go with its running ones, so that its end never waits for them; the answer
    // names each such category with the count of tasks left running.
    static QStringList waitForDone(int milliseconds = -1);
    // The category's pool, or null before its first task.
    static std::shared_ptr<QThreadPool> pool(const QString& category);

private:
    ProcessEngine();
    std::shared_ptr<QThreadPool> poolOf(const QString& category, bool create);

    QMap<QString, std::shared_ptr<QThreadPool>> m_pools;
    QMutex m_poolsMutex;
};

} // namespace process
