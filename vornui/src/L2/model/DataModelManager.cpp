/*
 * Creates the shared models once and serves them through static functions that go through one
 * function-local static object. The setters store the current job or frame before they emit its
 * signal, so a slot that asks for the current one already gets the new value. The update functions
 * hand a job to a model: frame changes are announced through the frame model's own signal,
 * instance changes by an emit right after the update, and running instances through a callback.
 */
#include "model/DataModelManager.h"

#include "supervisor/record/ListTable.h"
#include "util/Assert.h"

namespace model {

namespace {

const QString kManagerSource = QStringLiteral("dataModelManager");

} // namespace

DataModelManager::DataModelManager()
    : QObject(nullptr)
{
    // Queued connections look up argument types at run time, so both types are registered before
    // anyone can connect to the signals that carry them.
    qRegisterMetaType<std::shared_ptr<type::VornJob>>();
    qRegisterMetaType<const model::FrameItem*>();
    m_frameModel = std::make_shared<FrameModel>();
    // A long job's frames come after updateFrames returns.
    connect(m_frameModel.get(), &FrameModel::rowsReplaced, this, &DataModelManager::framesUpdated);
    m_instanceModel = std::make_shared<InstanceModel>();
    m_runningInstanceModel = std::make_shared<RunningInstanceModel>();
    registerModel(type::list::kJobModelName, type::list::jobTitles());
    registerModel(type::list::kWorkerModelName, type::list::workerTitles());
}

DataModelManager::~DataModelManager()
{
    m_currentInstance.reset();
    m_currentFrame.reset();
    m_currentJob.reset();
    m_runningInstanceModel.reset();
    m_instanceModel.reset();
    m_frameModel.reset();
    // The item models are the manager's Qt children as well: the shared pointers must not
    // delete them a second time.
    for (auto& model : m_models)
        model->setParent(nullptr);
    // A model still held by a caller of getModel lives on after this; one held only by the map is
    // deleted here.
    m_models.clear();
}

// Each model has two ties to the manager, the shared pointer in the map and the Qt parent, which
// the destructor has to undo in that light.
void DataModelManager::registerModel(const QString& name, const QStringList& headers)
{
    m_models.insert(name, std::make_shared<VornItemModel>(headers, this));
}

std::shared_ptr<DataModelManager> DataModelManager::instance()
{
    // Initialising a local static is thread-safe in C++, so first calls from several threads
    // create one object. make_shared could not reach the private constructor.
    static const std::shared_ptr<DataModelManager> manager(new DataModelManager());
    return manager;
}

DataModelManager* DataModelManager::instancePointer()
{
    return instance().get();
}

std::shared_ptr<VornItemModel>& DataModelManager::getModel(const QString& name)
{
    // The result refers to the map's own entry: assigning to it would swap the model for later
    // callers.
    auto& models = instancePointer()->m_models;
    const auto found = models.find(name);
    exception::assertCondition(found != models.end(), kManagerSource, __LINE__,
                               QStringLiteral("No such model %1").arg(name));
    return found.value();
}

std::shared_ptr<FrameModel> DataModelManager::frameModel()
{
    return instancePointer()->m_frameModel;
}

std::shared_ptr<InstanceModel> DataModelManager::instanceModel()
{
    return instancePointer()->m_instanceModel;
}

std::shared_ptr<RunningInstanceModel> DataModelManager::runningInstanceModel()
{
    return instancePointer()->m_runningInstanceModel;
}

// Null until a job is set. Writing through the reference changes the current job without
// jobSelected.
std::shared_ptr<type::VornJob>& DataModelManager::currentJob()
{
    return instancePointer()->m_currentJob;
}

std::shared_ptr<FrameItem> DataModelManager::currentFrame()
{
    return instancePointer()->m_currentFrame;
}

std::shared_ptr<InstanceItem> DataModelManager::currentInstance()
{
    return instancePointer()->m_currentInstance;
}

void DataModelManager::setCurrentJob(const std::shared_ptr<type::VornJob>& job)
{
    exception::assertCondition(job != nullptr, kManagerSource, __LINE__,
                               QStringLiteral("Trying to set an invalid job item"));
    DataModelManager* manager = instancePointer();
    manager->m_currentJob = job;
    emit manager->jobSelected(manager->m_currentJob);
}

void DataModelManager::setCurrentFrame(const std::shared_ptr<FrameItem>& frame)
{
    exception::assertCondition(frame != nullptr, kManagerSource, __LINE__,
                               QStringLiteral("Trying to set an invalid frame item"));
    DataModelManager* manager = instancePointer();
    manager->m_currentFrame = frame;
    // The signal carries a bare pointer, kept alive here by m_currentFrame only until another
    // frame is set.
    emit manager->frameSelected(manager->m_currentFrame.get());
}

void DataModelManager::setCurrentInstance(const std::shared_ptr<InstanceItem>& instance)
{
    exception::assertCondition(instance != nullptr, kManagerSource, __LINE__,
                               QStringLiteral("Trying to set an invalid instance item"));
    instancePointer()->m_currentInstance = instance;
}

void DataModelManager::updateFrames(const std::shared_ptr<type::VornJob>& job)
{
    if (!job)
        return;
    // No emit here: rowsReplaced, connected in the constructor, brings framesUpdated. For a long
    // job it comes twice, once for the emptied list and once for the rows.
    instancePointer()->m_frameModel->update(job);
}

void DataModelManager::updateInstances(const std::shared_ptr<type::VornJob>& job)
{
    if (!job)
        return;
    DataModelManager* manager = instancePointer();
    manager->m_instanceModel->update(job);
    emit manager->instancesUpdated();
}

void DataModelManager::refreshFrames()
{
    updateFrames(currentJob());
}

void DataModelManager::refreshInstances()
{
    updateInstances(currentJob());
}

void DataModelManager::updateRunningInstances()
{
    DataModelManager* manager = instancePointer();
    // The signal is the same as after updateInstances, so a listener cannot tell from it which of
    // the two models changed.
    manager->m_runningInstanceModel->refresh([manager] { emit manager->instancesUpdated(); });
}

} // namespace model
