#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace process {

// Repeating timed tasks by category and name, run on the thread that added them (the GUI
// thread). A long task blocks that thread; work that must not hands itself to a pool.
class BackgroundProcessManager : public QObject
{
    Q_OBJECT

public:
    ~BackgroundProcessManager() override;

    static std::shared_ptr<BackgroundProcessManager> instance();

    // Runs the task every intervalMs, first one interval from now; replaces a task of the same
    // category and name.
    static void addTask(const QString& category, const QString& name,
                        const std::function<void()>& task, int intervalMs);

private:
    struct BackgroundTask
    {
        QString category;
        QString name;
        std::function<void()> task;
        QTimer* timer = nullptr;
    };

    BackgroundProcessManager();
    void runTask(const QString& category, const QString& name);

    QMap<QString, QMap<QString, BackgroundTask>> m_tasks;
};

} // namespace process
