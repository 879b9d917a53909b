#pragma once

#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace plugin::integration {

// What the built-in list actions and the scripting object need of the main window beyond the
// plugin host: the selected records and a few navigation steps. The window implements it and
// registers itself with setWindowActions before the built-in actions run.
class WindowActions
{
public:
    virtual ~WindowActions() = default;

    virtual QList<std::shared_ptr<type::VornJob>> selectedJobs() const = 0;
    virtual QList<std::shared_ptr<type::VornWorker>> selectedWorkers() const = 0;
    virtual QList<type::VornWork> selectedFrames() const = 0;
    virtual QList<type::VornSubJob> selectedInstances() const = 0;
    virtual QList<type::VornSubJob> selectedRunningInstances() const = 0;
    // Host text of each selected row of the instances tree (running: the running-instances tree).
    virtual QStringList selectedInstanceHosts(bool running) const = 0;

    virtual void copySelectedJobIds() = 0;
    virtual void filterJobList(const QString& text) = 0;
    virtual void filterWorkerList(const QString& text) = 0;
    virtual void clearJobSelection() = 0;
    virtual void selectWorkerOfSelectedInstance() = 0;
    // The job modification form for these ids.
    virtual void modifyJobs(const QStringList& ids) = 0;
    // The submission form of the job's type filled with its values; false when it has none.
    virtual bool openSubmit(int jobId) = 0;
};

void setWindowActions(WindowActions* window);
WindowActions* windowActions();

// Registers the built-in actions of the job, worker, instance and running-instance lists with
// the plugin manager (before PluginManager::registerAllInternalPlugins).
void addBuiltInActions();

} // namespace plugin::integration
