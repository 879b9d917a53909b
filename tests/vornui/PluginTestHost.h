/*
 * Answers a plugin's questions from public fields that the test fills in, and collects log
 * messages for the test to read afterwards. The two classes share no state. The host reads and
 * counts without a lock, while the recorder guards its list with a mutex, so messages may be
 * logged from other threads.
 */
#pragma once

#include "logging/ILogger.h"
#include "plugin/PluginHost.h"

#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <utility>

// The main window as the plugins see it: selections the test sets, a window for docks, and
// counted refreshes.
class FakeHost : public plugin::PluginHost
{
public:
    QMainWindow* pluginWindow() override { return window; }
    QList<int> selectedJobIds() const override { return jobIds; }
    QStringList selectedWorkerNames() const override { return workers; }
    QStringList selectedFrameIds() const override { return frames; }
    // The two lists are independent: a test that wants a running instance in both answers must put
    // it in both.
    QStringList selectedInstanceIds(bool running) const override
    {
        return running ? runningInstances : instances;
    }
    QStringList selectedJobStatusTexts() const override { return jobStatuses; }
    QStringList selectedJobOwnerTexts() const override { return jobOwners; }
    QStringList selectedWorkerStateTexts() const override { return workerStates; }
    QStringList selectedFrameStatusTexts() const override { return frameStatuses; }
    QStringList selectedInstanceStatusTexts() const override { return instanceStatuses; }
    void refreshFrames() override { ++frameRefreshes; }
    void refreshInstances() override { ++instanceRefreshes; }

    // Borrowed, not owned: the test keeps the window alive for as long as plugins may ask for it.
    QMainWindow* window = nullptr;
    QList<int> jobIds;
    QStringList workers, frames, instances, runningInstances;
    QStringList jobStatuses, jobOwners, workerStates, frameStatuses, instanceStatuses;
    int frameRefreshes = 0;
    int instanceRefreshes = 0;
};

// Keeps the messages logged at the levels it is added for.
class Recorder : public logging::ILogger
{
public:
    void log(const QString&, const QString& message, const QString&, int) override
    {
        QMutexLocker locker(&m_mutex);
        m_messages.append(message);
    }
    // Hands over the messages and leaves the list empty under one lock, so a message logged
    // meanwhile falls into this call or the next.
    QStringList take()
    {
        QMutexLocker locker(&m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    QMutex m_mutex;
    QStringList m_messages;
};
