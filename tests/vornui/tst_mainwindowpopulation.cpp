// The main window after construction: the Panels menu and the panes each user gets, the menu and
// submission plugins that load 3000 ms after population, the enable switches they complete, and
// the built-in job actions and the scripting object acting through the real window's selection
// against the stand-in farm. Also: rights and security preferences ignore environment overrides.
#include "../tsm/StandInFarm.h"
#include "PluginTestHost.h"
#include "ScriptTestSupport.h"
#include <algorithm>

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "config/pack/LocalConfig.h"
#include "config/pack/MemoryConfig.h"
#include "logging/LogManager.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/BuiltInActions.h"
#include "plugin/integration/ScriptingBindings.h"
#include "plugin/integration/WindowActions.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "ui/SubmissionView.h"
#include "ui/VornUIMainWindow.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/HostConfigurationWidget.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include "Worker.h"

#include "VnJob.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using plugin::PluginManager;
using ui::VornUIMainWindow;

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Answers the next modal dialog of type T with `answer` once it shows, for the lifetime of the
// guard (a dialog that never comes leaves no poll behind for a later test).
template<typename T> std::unique_ptr<QTimer> answerNextDialog(std::function<void(T*)> answer)
{
    auto poll = std::make_unique<QTimer>();
    QTimer* raw = poll.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            raw->stop();
            answer(dialog);
        }
    });
    raw->start(20);
    return poll;
}

} // namespace

class TestMainWindowPopulation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appDir;
    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    std::shared_ptr<config::IConfig> m_isAdmin;
    std::shared_ptr<config::IConfig> m_jobSwitches;
    std::shared_ptr<config::IConfig> m_submissionSwitches;
    std::shared_ptr<Recorder> m_warnings = std::make_shared<Recorder>();
    VornUIMainWindow* m_window = nullptr;
    QList<int> m_jobIds;

    QString farmStatus(int id)
    {
        QReadLocker locker(&m_farm->model().lock());
        return QString::fromUtf8(m_farm->model().jobs().at(id).status().name().constData());
    }

    // Commands reach the farm from the pool: the test waits for what the farm holds.
    bool farmStatusIs(const QList<int>& ids, const QString& status)
    {
        return std::all_of(ids.begin(), ids.end(),
                           [&](int id) { return farmStatus(id) == status; });
    }

    QMap<QString, int> lockedCores()
    {
        QReadLocker locker(&m_farm->model().lock());
        QMap<QString, int> locked;
        for (const vornfarm::Worker& worker : m_farm->model().workers())
            locked.insert(worker.name(), worker.lockedCores());
        return locked;
    }

    ui::widget::CustomModelViewDock* jobDock() const { return m_window->mainListDock(true); }

    void selectJobs(const QList<int>& ids)
    {
        ui::widget::CustomModelViewDock* dock = jobDock();
        dock->treeView()->clearSelection();
        for (int id : ids)
            dock->selectById(id, QItemSelectionModel::Select, false);
    }

    // A second window registers itself on construction; the first one serves again.
    void takeBackFromSecondWindow()
    {
        plugin::integration::setWindowActions(m_window);
        PluginManager::setMainWindow(m_window);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        const QString plugins = m_appDir.path() + "/plugins";
        writeFile(plugins + "/python/empty.py", "\n");
        writeFile(plugins + "/menus/jobList/custom.py", "class UserUIPlugin(object):\n"
                                                        "    name = 'Custom'\n"
                                                        "    type = 'menu'\n"
                                                        "    context = 'job'\n"
                                                        "    def run(self, jobs, user_response):\n"
                                                        "        return {}\n");
        writeFile(plugins + "/submission/Blender Render.py",
                  "submission_types = {'Blender Render': {'type': 'blender'}}\n"
                  "command_template = 'blender %(argv)s'\n");
        util::setApplicationDirectory(m_appDir.path());

        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("users." + util::currentUserName(), QString::number(0x7FFFFFFF)));
        // Central preferences on at the supervisor, so that their failure is for the window to say.
        QVERIFY(m_farm->set("supervisor_flags", "0"));
        {
            QWriteLocker locker(&m_farm->model().lock());
            for (int i = 0; i < 345; ++i) {
                VnJob job;
                job.setName("j");
                job.setPriority(50);
                job.status().setValue(VnStatus::Pending);
                m_jobIds << m_farm->model().addJob(job);
            }
        }
        {
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().workers().append(vornfarm::Worker("big", 0x7F000102, 8, 1024, false));
            m_farm->model().workers().append(vornfarm::Worker("small", 0x7F000103, 2, 1024, false));
        }
        QCOMPARE(m_jobIds.first(), 1);
        QCOMPARE(m_jobIds.last(), 345);

        plugin::integration::registerBindings();
        python::PythonEnvironment::start();
        QVERIFY(util::mainPythonModule().exec("from PythonQt.tsm import *\nimport vn\n"));

        for (const ConfigDefinition* limit : {&UI_JOB_LIMIT_N_DAYS, &UI_JOB_LIMIT_N_JOBS})
            config::ConfigManager::get(*limit)->setValue(0, true);
        m_isAdmin = memoryPreference(VORN_IS_ADMIN, false);
        m_jobSwitches = memoryPreference(UI_ENABLED_JOB_PLUGINS, QVariantMap{{"Custom", false}});
        m_submissionSwitches = memoryPreference(UI_ENABLED_SUBMISSION_PLUGINS, QVariantMap());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);

        // As when the central store did not connect.
        config::InternalConfigManager::setUseCentralizedPreferences(false);
        // As the program starts: built-in actions first, then the window and its population.
        plugin::integration::addBuiltInActions();
        m_window = new VornUIMainWindow;
        m_window->construct();
        m_window->populateMainWindow();
        m_window->show();
    }

    void cleanupTestCase()
    {
        delete m_window;
        QCOMPARE(plugin::integration::windowActions(), nullptr);
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    // Until the plugins load the Submit menu waits and the preferences cannot open; then the
    // submission plugin found is the one entry, and choosing it opens its form.
    void pluginsLoadAfterPopulation()
    {
        QMenu* submit = m_window->findChild<QMenu*>("menuSubmit");
        QAction* preferences = m_window->findChild<QAction*>("preferencesAction");
        // Local preferences in use although the supervisor did not switch the central ones off.
        QVERIFY(!config::InternalConfigManager::centralizedDisabledBySupervisor());
        QCOMPARE(m_window->bannerText(), VornUIMainWindow::centralPreferencesBannerTitle());
        // No event was processed since population, so the timer cannot have run.
        QVERIFY(!m_window->menusAndPluginsLoaded());
        QCOMPARE(actionTexts(submit), QStringList{"Loading..."});
        QVERIFY(!preferences->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->menusAndPluginsLoaded(), 30000);
        QCOMPARE(actionTexts(submit), (QStringList{"Blender Render", "-"}));
        QVERIFY(preferences->isEnabled());
        // Nothing offers an install action, so the menu is gone from the File menu.
        QVERIFY(!m_window->findChild<QMenu*>("installAppUIMenu"));

        submit->actions().first()->trigger();
        auto* form = m_window->findChild<ui::SubmissionView*>();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Blender Render"));
        form->close();
    }

    // Names the maps lack are added as on; a plugin switched off stays off.
    void enableSwitchesCompleted()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->menusAndPluginsLoaded(), 30000);
        const QVariantMap jobs = m_jobSwitches->value().toMap();
        QCOMPARE(jobs.value("Custom"), QVariant(false));
        for (const char* name : {"Kill Job", "Prioritize", "Copy IDs to clipboard"})
            QCOMPARE(jobs.value(name), QVariant(true));
        QCOMPARE(jobs.keys(), PluginManager::getPluginNames("menu", "job"));
        QCOMPARE(m_submissionSwitches->value().toMap(), (QVariantMap{{"Blender Render", true}}));
        // The Python plugin of the instance folder reaches the running instances as a copy.
        QVERIFY(PluginManager::getContexts("menu").contains("runningInstance"));
    }

    // The list panes the user may see, the detail panes, the worker's panes, then the tools;
    // only an administrator gets the administration pane and menu.
    void panelsMenuAndRights_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("user") << false;
        QTest::newRow("administrator") << true;
    }

    void panelsMenuAndRights()
    {
        QFETCH(bool, admin);
        m_isAdmin->setValue(admin, true);
        VornUIMainWindow window;
        window.construct();
        QMenu* panels = window.findChild<QMenu*>("menuPanels");
        QStringList order;
        for (QAction* action : panels->actions()) {
            if (action->isSeparator()) {
                order << "-";
                continue;
            }
            for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
                if (dock->toggleViewAction() == action)
                    order << dock->objectName();
            }
        }
        QStringList expected{ui::MAIN_JOB_DOCK,
                             ui::MAIN_WORKER_DOCK,
                             "framesDock",
                             "instancesDock",
                             "runningInstancesDock",
                             "-",
                             "jobPropertiesDock",
                             "stdoutDock",
                             "stderrDock",
                             "previewDock",
                             "thumbnailsDock",
                             "jobInternalsDock",
                             "-",
                             "hostPropertiesDock"};
        if (admin)
            expected << "administrationDock";
        expected << "-"
                 << "consoleDock"
                 << "logDock";
        QCOMPARE(order.mid(0, expected.size()), expected);
        QCOMPARE(window.isAdmin(), admin);
        QCOMPARE(window.findChild<QDockWidget*>("administrationDock") != nullptr, admin);
        QCOMPARE(window.findChild<QMenu*>("menuAdministration") != nullptr, admin);
        m_isAdmin->setValue(false, true);
        takeBackFromSecondWindow();
    }

    // Anyone who can set an environment variable must not gain rights or switch security off.
    void securityPreferencesIgnoreTheEnvironment_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("admin") << "VORN_IS_ADMIN" << QVariant(false);
        QTest::newRow("unknown users") << "SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS" << QVariant(false);
        QTest::newRow("any security key") << "SEC_ANYTHING" << QVariant(false);
        QTest::newRow("ordinary key follows it") << "UI_SOMETHING" << QVariant("true");
    }

    void securityPreferencesIgnoreTheEnvironment()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const ConfigDefinition definition{
            CONFIG_AREA_SECURITY, "Security", key, key, QString(), false};
        const QByteArray variable = config::IConfig::environmentVariableName(key).toLatin1();
        qputenv(variable.constData(), "true");
        config::pack::LocalConfig local(definition);
        config::pack::MemoryConfig memory(definition);
        const QVariant localValue = local.value();
        const QVariant memoryValue = memory.value();
        qunsetenv(variable.constData());
        QCOMPARE(localValue, expected);
        QCOMPARE(memoryValue, expected);
    }

    void securityPreferenceOfTheRegistryIgnoresTheEnvironment()
    {
        // Made on demand, as when the preference store does not answer.
        qputenv("VORNUI_SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS", "true");
        const bool addUnknown =
            config::ConfigManager::get(SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS)->value().toBool();
        qunsetenv("VORNUI_SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS");
        QVERIFY(!addUnknown);

        qputenv("VORNUI_VORN_IS_ADMIN", "true");
        VornUIMainWindow window;
        window.construct();
        const bool admin = window.isAdmin();
        const bool adminDock = window.findChild<QDockWidget*>("administrationDock") != nullptr;
        qunsetenv("VORNUI_VORN_IS_ADMIN");
        QVERIFY(!admin);
        QVERIFY(!adminDock);
        takeBackFromSecondWindow();
    }

    // Two jobs selected in the real window: the ids, the clipboard and Python see them.
    void selectionReachesClipboardAndScripts()
    {
        QTRY_COMPARE_WITH_TIMEOUT(jobDock()->treeModel()->indexesOfId(345).size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(jobDock()->treeModel()->indexesOfId(12).size(), 1, 60000);
        selectJobs({12, 345});
        QCOMPARE(m_window->selectedJobIds(), (QList<int>{12, 345}));
        m_window->copySelectedJobIds();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12 345"));
        QCOMPARE(pythonValue("r = [j.id() for j in VornUI().selectedJobs()]", "r").toList(),
                 (QVariantList{12, 345}));
        PluginManager::runPlugin("menu", "job", "Copy IDs to clipboard");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12 345"));

        m_window->clearJobSelection();
        QVERIFY(m_window->selectedJobs().isEmpty());
        m_window->copySelectedJobIds();
        QCOMPARE(QApplication::clipboard()->text(), QString());
        QCOMPARE(pythonValue("r = len(VornUI().selectedJobs())", "r").toInt(), 0);
    }

    // Frames and instances of the selected job come back as records of that job; an instance's
    // worker is selected in the worker list only when exactly one instance is selected.
    void recordsOfTheSelection()
    {
        auto job = std::make_shared<type::VornJob>();
        job->numericId = 9000;
        job->agenda.resize(4);
        for (int i = 0; i < 4; ++i) {
            job->agenda[i].id = i;
            job->agenda[i].name = QString::number(i);
        }
        job->subJobs.resize(2);
        job->subJobs[0].id = 1;
        job->subJobs[0].host = "big";
        job->subJobs[1].id = 2;
        job->subJobs[1].host = "small";
        jobDock()->updateItems({{9000, VornUIMainWindow::jobRow(job)}});
        QTRY_COMPARE_WITH_TIMEOUT(jobDock()->treeModel()->indexesOfId(9000).size(), 1, 30000);
        ui::widget::CustomModelViewDock* workers = m_window->mainListDock(false);
        QTRY_COMPARE_WITH_TIMEOUT(workers->treeModel()->indexesOfId(QString("big")).size(), 1,
                                  60000);
        model::DataModelManager::frameModel()->update(job);
        model::DataModelManager::instanceModel()->update(job);
        auto* frames = m_window->findChild<QTreeView*>("framesTree");
        auto* instances = m_window->findChild<QTreeView*>("instancesTree");
        const auto selectRows = [](QTreeView* tree, const std::function<bool(int row)>& wanted) {
            tree->selectionModel()->clearSelection();
            for (int row = 0; row < tree->model()->rowCount(); ++row) {
                if (wanted(row))
                    tree->selectionModel()->select(tree->model()->index(row, 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
            }
        };
        const auto cell = [](QTreeView* tree, int row, int column) {
            return tree->model()->index(row, column).data().toString();
        };
        // Selecting the job fills the frame and instance trees with its rows.
        selectJobs({9000});
        selectRows(frames, [&](int row) {
            return QStringList{"1", "3"}.contains(cell(frames, row, 3));
        });
        QList<int> ids;
        for (const type::VornWork& work : m_window->selectedFrames())
            ids << work.id;
        QCOMPARE(ids, (QList<int>{1, 3}));
        // Without the job selected there is no record to answer from.
        m_window->clearJobSelection();
        QVERIFY(m_window->selectedFrames().isEmpty());
        selectJobs({9000});
        selectRows(frames, [&](int row) {
            return QStringList{"1", "3"}.contains(cell(frames, row, 3));
        });

        selectRows(instances, [&](int row) { return cell(instances, row, 1) == "1"; });
        QCOMPARE(m_window->selectedInstances().size(), 1);
        QCOMPARE(m_window->selectedInstances().first().host, QStringLiteral("big"));
        QCOMPARE(m_window->selectedInstanceHosts(false), QStringList{"big"});
        workers->treeView()->clearSelection();
        m_window->selectWorkerOfSelectedInstance();
        QCOMPARE(m_window->selectedWorkerNames(), QStringList{"big"});

        selectRows(instances, [](int) { return true; });
        QCOMPARE(m_window->selectedInstanceHosts(false), (QStringList{"big", "small"}));
        workers->treeView()->clearSelection();
        m_window->selectWorkerOfSelectedInstance();
        QVERIFY(m_window->selectedWorkerNames().isEmpty());
        instances->selectionModel()->clearSelection();
        frames->selectionModel()->clearSelection();
    }

    // The job menu's Kill Job on 250 selected jobs: the question offers "don't ask again", the
    // tick is kept, and the farm kills every one of them; a second kill asks nothing.
    void killJobThroughTheWindow()
    {
        const QList<int> ids = m_jobIds.mid(50, 250);
        QTRY_COMPARE_WITH_TIMEOUT(jobDock()->treeModel()->indexesOfId(ids.last()).size(), 1, 60000);
        selectJobs(ids);
        QCOMPARE(m_window->selectedJobIds().size(), 250);

        const QString key = QStringLiteral("showDialog/VORNUI_KILL JOB_JOB");
        const auto settings = config::InternalConfigManager::settings();
        settings->remove(key);
        QString asked;
        const auto answering = answerNextDialog<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            box->checkBox()->setChecked(true);
            box->button(QMessageBox::Yes)->click();
        });
        PluginManager::runPlugin("menu", "job", "Kill Job");
        QCOMPARE(asked, QStringLiteral("Kill Job 250 jobs"));
        QCOMPARE(settings->value(key, true).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(farmStatusIs(ids, QStringLiteral("killed")), 60000);
        m_farm->tick(3);
        QVERIFY(farmStatusIs(ids, QStringLiteral("killed")));
        QCOMPARE(farmStatus(m_jobIds.at(49)), QStringLiteral("pending"));
        QCOMPARE(farmStatus(m_jobIds.at(300)), QStringLiteral("pending"));

        // Silenced: the next kill runs at once.
        selectJobs({m_jobIds.at(300)});
        PluginManager::runPlugin("menu", "job", "Kill Job");
        QTRY_COMPARE_WITH_TIMEOUT(farmStatus(m_jobIds.at(300)), QStringLiteral("killed"), 60000);
    }

    // Prioritize offers the first job's priority and writes the chosen one through vn.
    void prioritizeThroughVn()
    {
        const QList<int> ids{m_jobIds.at(1), m_jobIds.at(2)};
        selectJobs(ids);
        int offered = 0;
        const auto answering = answerNextDialog<QInputDialog>([&offered](QInputDialog* dialog) {
            offered = dialog->intValue();
            dialog->setIntValue(77);
            dialog->accept();
        });
        PluginManager::runPlugin("menu", "job", "Prioritize");
        // The box opens once the first job's priority has been read on the pool.
        QTRY_COMPARE_WITH_TIMEOUT(offered, 50, 60000);
        const auto priorityOf = [this](int id) {
            QReadLocker locker(&m_farm->model().lock());
            return int(m_farm->model().jobs().at(id).priority());
        };
        for (int id : ids)
            QTRY_COMPARE_WITH_TIMEOUT(priorityOf(id), 77, 60000);
        QCOMPARE(priorityOf(m_jobIds.at(3)), 50);
    }

    // A worker selected in the list reaches the host configuration pane while its dock is open:
    // the pane asks that worker for its configuration.
    void workerSelectionReachesHostConfiguration()
    {
        auto* dock = m_window->findChild<QDockWidget*>("hostConfigurationDock");
        auto* pane =
            m_window->findChild<ui::widget::HostConfigurationWidget*>("hostConfigurationWidget");
        QVERIFY(dock && pane);
        dock->show();
        ui::widget::CustomModelViewDock* workers = m_window->mainListDock(false);
        QTRY_COMPARE_WITH_TIMEOUT(workers->treeModel()->indexesOfId(QString("localhost")).size(), 1,
                                  60000);
        workers->selectById(QString("localhost"), QItemSelectionModel::ClearAndSelect, false);
        QTRY_VERIFY_WITH_TIMEOUT(
            pane->table()->findItems("worker_port", Qt::MatchExactly).size() == 1, 60000);
        dock->hide();
        workers->treeView()->clearSelection();
    }

    // The worker list's Partially lock through the real window: the dialog offers the largest
    // worker's slots, and each worker locks no more slots than it has.
    void partialLockThroughTheWindow()
    {
        ui::widget::CustomModelViewDock* workers = m_window->mainListDock(false);
        for (const char* name : {"big", "small"}) {
            QTRY_COMPARE_WITH_TIMEOUT(workers->treeModel()->indexesOfId(QString(name)).size(), 1,
                                      60000);
            workers->selectById(QString(name), QItemSelectionModel::Select, false);
        }
        QCOMPARE(m_window->selectedWorkerNames(), (QStringList{"big", "small"}));
        int offered = 0;
        const auto answering = answerNextDialog<QDialog>([&offered](QDialog* dialog) {
            auto* spin = dialog->findChild<QSpinBox*>("lockSlotsSpin");
            offered = spin->maximum();
            spin->setValue(3);
            dialog->accept();
        });
        PluginManager::runPlugin("menu", "host", "Partially lock");
        QTRY_COMPARE_WITH_TIMEOUT(offered, 8, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(lockedCores().value("big"), 3, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(lockedCores().value("small"), 2, 60000);
    }

    // The Administration menu's ping entries open their dialogs on the farm.
    void pingEntries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("supervisor") << "pingSupervisor"
                                    << "PingSupervisorDialog"
                                    << "Vorn Supervisor";
        QTest::newRow("local worker") << "pingWorker"
                                      << "PingWorkerDialog"
                                      << "Vorn Worker";
    }

    void pingEntries()
    {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QString shown;
        QString failure;
        const auto answering = answerNextDialog<QDialog>([&](QDialog* open) {
            shown = open->objectName() + "/" + open->windowTitle();
            // The box asks on the pool and says so until the answer is in.
            const auto* label = open->findChild<QLabel*>("failureLabel");
            QTest::qWaitFor([label] { return !label || !label->text().startsWith("Asking"); },
                            20000);
            if (label && !label->isHidden())
                failure = label->text();
            open->reject();
        });
        m_window->findChild<QAction*>(action)->trigger();
        QCOMPARE(shown, dialog + "/" + title);
        // The stand-in supervisor answers.
        if (action == "pingSupervisor")
            QCOMPARE(failure, QString());
    }

    void unknownPipelineVariable()
    {
        m_warnings->take();
        QCOMPARE(pythonValue("r = VornUI().pipelineVariable('nope') is None", "r"), QVariant(true));
        QCOMPARE(m_warnings->take().size(), 1);
    }

    // A job the farm does not know: each way in tells the user, nothing else happens.
    void unknownJobsAreReported()
    {
        QList<ui::util::MessageRequest> shown;
        const ui::util::ScopedModalAnswers answers([&shown](const ui::util::MessageRequest& r) {
            shown << r;
            return QMessageBox::Ok;
        });
        QVERIFY(!m_window->openSubmit(987654));
        QVERIFY(shown.isEmpty()); // the scripting face reports it
        m_window->modifyJobs({"987654"});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.last().title, QStringLiteral("Could not modify job"));
        QCOMPARE(shown.last().text,
                 QStringLiteral("Could not modify job.\n\nThis is most probably because it does "
                                "not contain 'package.submitType' or it is an unsupported "
                                "type.\n\nIf this job was submitted using a different app try "
                                "modifying it there."));
        pythonValue("VornUI().openSubmit(987654)\nr = 1", "r");
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().title, QStringLiteral("Could not resubmit job"));
        QCOMPARE(shown.last().text,
                 QStringLiteral("Could not resubmit job.\n\nThis is most probably because it "
                                "does not contain 'package.submitType' or it is an unsupported "
                                "type.\n\nIf this job was submitted using a different app try "
                                "resubmitting it there."));
    }
};

QTEST_MAIN(TestMainWindowPopulation)
#include "tst_mainwindowpopulation.moc"
