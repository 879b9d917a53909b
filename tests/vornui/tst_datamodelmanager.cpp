// The process-wide owner of the shared models and of the current job, frame and instance:
// its signals, its assertion texts and the models it fills from the stand-in farm.
#include "../vornfarm/ClientFixture.h"

#include "model/DataModelManager.h"
#include "supervisor/VnjobinfoCache.h"
#include "util/AssertionFailureError.h"

#include "VnQuery.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace farmtest;
using model::DataModelManager;

namespace {

template<class Call> QString assertionOf(Call call)
{
    try {
        call();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    return QString();
}

QStringList headerTexts(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts.append(model.headerData(column, Qt::Horizontal).toString());
    return texts;
}

// Every signal of the manager, counted.
struct ManagerSignals
{
    QSignalSpy jobSelected{DataModelManager::instancePointer(), &DataModelManager::jobSelected};
    QSignalSpy frameSelected{DataModelManager::instancePointer(), &DataModelManager::frameSelected};
    QSignalSpy instanceSelected{DataModelManager::instancePointer(),
                                &DataModelManager::instanceSelected};
    QSignalSpy framesUpdated{DataModelManager::instancePointer(), &DataModelManager::framesUpdated};
    QSignalSpy instancesUpdated{DataModelManager::instancePointer(),
                                &DataModelManager::instancesUpdated};

    int total() const
    {
        return jobSelected.count() + frameSelected.count() + instanceSelected.count() +
               framesUpdated.count() + instancesUpdated.count();
    }
};

} // namespace

class TestDataModelManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    std::shared_ptr<type::VornJob> m_running; // two frames, one instance running
    std::shared_ptr<type::VornJob> m_waiting; // three frames, no instance yet
    std::unique_ptr<QAbstractItemModelTester> m_testers[3];

    std::shared_ptr<type::VornJob> fetch(int id)
    {
        VnQuery query;
        for (const char* field : {"id", "name", "status", "work", "subjobs"})
            query.fieldList().append(new VnField(VnString(field)));
        query.filterList().append(new VnFilter("id", "=", VnString(id)));
        util::VornJobVector jobs;
        util::VnjobinfoCache::fetchJobs(query, jobs);
        return jobs.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        const quint16 port = quint16(m_farm->ports().supervisor);
        const QList<int> first = submit(port, {newJob("first", {"1", "2"})});
        QCOMPARE(first.size(), 1);
        m_farm->tick(2);
        const QList<int> second = submit(port, {newJob("second", {"1", "2", "3"})});
        QCOMPARE(second.size(), 1);
        m_running = fetch(first.at(0));
        m_waiting = fetch(second.at(0));
        QVERIFY(m_running && m_waiting);
        QCOMPARE(m_running->agenda.size(), 2);
        QVERIFY(!m_running->subJobs.isEmpty());
        QVERIFY(m_waiting->subJobs.isEmpty());

        // the first call makes the manager; its running instances arrive from the farm
        const auto manager = DataModelManager::instance();
        QCOMPARE(DataModelManager::instance(), manager);
        QCOMPARE(DataModelManager::instancePointer(), manager.get());
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        m_testers[0].reset(
            new QAbstractItemModelTester(DataModelManager::frameModel().get(), mode));
        m_testers[1].reset(
            new QAbstractItemModelTester(DataModelManager::instanceModel().get(), mode));
        m_testers[2].reset(
            new QAbstractItemModelTester(DataModelManager::runningInstanceModel().get(), mode));
        QTRY_VERIFY_WITH_TIMEOUT(!DataModelManager::runningInstanceModel()->isRefreshing(), 15000);
        QCOMPARE(DataModelManager::runningInstanceModel()->rowCount(), m_running->subJobs.size());
    }

    void cleanupTestCase()
    {
        for (auto& tester : m_testers)
            tester.reset();
        m_client.detach();
        m_farm.reset();
    }

    void registeredModels()
    {
        auto& jobs = DataModelManager::getModel(QStringLiteral("JobModel"));
        QVERIFY(jobs);
        QCOMPARE(&DataModelManager::getModel(QStringLiteral("JobModel")), &jobs);
        QCOMPARE(headerTexts(*jobs),
                 (QStringList{"ID", "Progress", "Status", "Name", "Priority", "User", "ETA",
                              "Submitted", "Started", "Average", "Complete", "Slots"}));
        QCOMPARE(jobs->QObject::parent(), DataModelManager::instancePointer());
        const auto& workers = DataModelManager::getModel(QStringLiteral("WorkerModel"));
        QCOMPARE(headerTexts(*workers),
                 (QStringList{"Name", "State", "Slots", "Memory", "OS", "Cluster", "Groups",
                              "Version", "Running Jobs", "Address", "MAC Address"}));
        QVERIFY(jobs != workers);
        QCOMPARE(assertionOf([] { DataModelManager::getModel(QStringLiteral("jobModel")); }),
                 QStringLiteral("No such model jobModel"));
        QCOMPARE(DataModelManager::frameModel(), DataModelManager::frameModel());
        QVERIFY(!DataModelManager::frameModel()->QObject::parent());
    }

    // Before a job is chosen, refreshing does nothing, and a null job never clears a table.
    void nothingBeforeAJob()
    {
        QVERIFY(!DataModelManager::currentJob());
        ManagerSignals spies;
        DataModelManager::refreshFrames();
        DataModelManager::refreshInstances();
        QCOMPARE(spies.total(), 0);

        DataModelManager::updateFrames(m_waiting);
        QCOMPARE(spies.framesUpdated.count(), 1);
        QCOMPARE(DataModelManager::frameModel()->rowCount(), 3);
        DataModelManager::updateFrames(nullptr);
        DataModelManager::updateInstances(nullptr);
        QCOMPARE(spies.total(), 1);
        QCOMPARE(DataModelManager::frameModel()->rowCount(), 3);
    }

    // The main window's order: fill the tables for the chosen job, then store it.
    void selectingAJob()
    {
        ManagerSignals spies;
        DataModelManager::updateFrames(m_running);
        DataModelManager::updateInstances(m_running);
        QCOMPARE(spies.framesUpdated.count(), 1);
        QCOMPARE(spies.instancesUpdated.count(), 1);
        QCOMPARE(DataModelManager::frameModel()->rowCount(), 2);
        QCOMPARE(DataModelManager::instanceModel()->rowCount(), m_running->subJobs.size());

        QCOMPARE(assertionOf([] { DataModelManager::setCurrentJob(nullptr); }),
                 QStringLiteral("Trying to set an invalid job item"));
        QCOMPARE(spies.jobSelected.count(), 0);
        DataModelManager::setCurrentJob(m_running);
        QCOMPARE(spies.jobSelected.count(), 1);
        QCOMPARE(spies.jobSelected.at(0).at(0).value<std::shared_ptr<type::VornJob>>(), m_running);
        QCOMPARE(DataModelManager::currentJob(), m_running);

        // refreshing uses the stored job, not the last one filled in
        DataModelManager::updateFrames(m_waiting);
        QCOMPARE(DataModelManager::frameModel()->rowCount(), 3);
        DataModelManager::refreshFrames();
        DataModelManager::refreshInstances();
        QCOMPARE(DataModelManager::frameModel()->rowCount(), 2);
        QCOMPARE(spies.framesUpdated.count(), 3);
        QCOMPARE(spies.instancesUpdated.count(), 2);
    }

    void selectingRows()
    {
        DataModelManager::updateFrames(m_running);
        DataModelManager::updateInstances(m_running);
        ManagerSignals spies;
        const auto frames = DataModelManager::frameModel();
        const auto frame = frames->item(frames->index(1, 0));
        QVERIFY(frame);
        QCOMPARE(assertionOf([] { DataModelManager::setCurrentFrame(nullptr); }),
                 QStringLiteral("Trying to set an invalid frame item"));
        DataModelManager::setCurrentFrame(frame);
        QCOMPARE(spies.frameSelected.count(), 1);
        QCOMPARE(spies.frameSelected.at(0).at(0).value<const model::FrameItem*>(), frame.get());
        QCOMPARE(DataModelManager::currentFrame(), frame);

        // the instance row is stored without a word
        const auto instances = DataModelManager::instanceModel();
        const auto instance = instances->item(instances->index(0, 0));
        QVERIFY(instance);
        QCOMPARE(assertionOf([] { DataModelManager::setCurrentInstance(nullptr); }),
                 QStringLiteral("Trying to set an invalid instance item"));
        DataModelManager::setCurrentInstance(instance);
        QCOMPARE(DataModelManager::currentInstance(), instance);
        QCOMPARE(spies.total(), 1);

        // the stored frame outlives a refill of its table
        DataModelManager::updateFrames(m_waiting);
        QCOMPARE(DataModelManager::currentFrame()->name(), QStringLiteral("2"));
    }

    // The running instances announce themselves once their rows are in.
    void runningInstances()
    {
        ManagerSignals spies;
        const auto model = DataModelManager::runningInstanceModel();
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        DataModelManager::updateRunningInstances();
        QTRY_COMPARE_WITH_TIMEOUT(spies.instancesUpdated.count(), 1, 15000);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(spies.total(), 1);
        QCOMPARE(model->rowCount(), m_running->subJobs.size());
        QCOMPARE(model->index(0, 0).data(), QVariant(m_running->numericId));
    }
};

QTEST_MAIN(TestDataModelManager)
#include "tst_datamodelmanager.moc"
