#pragma once

#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/RunningInstanceModel.h"
#include "model/VornItemModel.h"

#include "supervisor/record/VornJob.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

namespace model {

// Owns the models several windows share, and the job, frame and instance the detail panes
// show. One per process; GUI thread, but for the creation of the single object.
class DataModelManager : public QObject
{
    Q_OBJECT

public:
    ~DataModelManager() override;

    static std::shared_ptr<DataModelManager> instance();
    // For signal connections.
    static DataModelManager* instancePointer();

    // "JobModel" or "WorkerModel"; any other name fails an assertion.
    static std::shared_ptr<VornItemModel>& getModel(const QString& name);
    static std::shared_ptr<FrameModel> frameModel();
    static std::shared_ptr<InstanceModel> instanceModel();
    static std::shared_ptr<RunningInstanceModel> runningInstanceModel();

    static std::shared_ptr<type::VornJob>& currentJob();
    static std::shared_ptr<FrameItem> currentFrame();
    static std::shared_ptr<InstanceItem> currentInstance();
    // A null argument fails an assertion.
    static void setCurrentJob(const std::shared_ptr<type::VornJob>& job);
    static void setCurrentFrame(const std::shared_ptr<FrameItem>& frame);
    // Stored without a signal.
    static void setCurrentInstance(const std::shared_ptr<InstanceItem>& instance);

    // Fill the models from the given job (not necessarily the current one); a null job does
    // nothing. framesUpdated follows each replacement of the frame rows (a long job's come
    // later, built on the pool).
    static void updateFrames(const std::shared_ptr<type::VornJob>& job);
    static void updateInstances(const std::shared_ptr<type::VornJob>& job);
    // Fill them again from the current job, when there is one.
    static void refreshFrames();
    static void refreshInstances();
    // Asks the farm for its running instances; instancesUpdated follows once the rows are in.
    static void updateRunningInstances();

signals:
    void jobSelected(std::shared_ptr<type::VornJob> job);
    void frameSelected(const model::FrameItem* frame);
    void instanceSelected(qint32 instanceId);
    void framesUpdated();
    void instancesUpdated();

private:
    DataModelManager();
    void registerModel(const QString& name, const QStringList& headers);

    QMap<QString, std::shared_ptr<VornItemModel>> m_models;
    std::shared_ptr<FrameModel> m_frameModel;
    std::shared_ptr<InstanceModel> m_instanceModel;
    std::shared_ptr<RunningInstanceModel> m_runningInstanceModel;
    std::shared_ptr<type::VornJob> m_currentJob;
    std::shared_ptr<FrameItem> m_currentFrame;
    std::shared_ptr<InstanceItem> m_currentInstance;
};

} // namespace model

Q_DECLARE_METATYPE(std::shared_ptr<type::VornJob>)
Q_DECLARE_METATYPE(const model::FrameItem*)
