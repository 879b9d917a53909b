// Built-in list actions, the record classes and the VornUI object seen from Python, and the
// ping and partial-lock dialogs, against the stand-in farm.
#include "../tsm/StandInFarm.h"
#include "PluginTestHost.h"
#include "ScriptTestSupport.h"
#include "Worker.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/BuiltInActions.h"
#include "plugin/integration/JobCommands.h"
#include "plugin/integration/ScriptingBindings.h"
#include "plugin/integration/WindowActions.h"
#include "python/PythonEnvironment.h"
#include "ui/dialog/PartialLockWorkerDialog.h"
#include "ui/dialog/PingDialogs.h"
#include "util/PythonModules.h"

#include "VnJob.h"
#include "VnRequests.h"

#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plays the main window for the actions and for Python's VornUI object. Tests fill its lists to
// set a selection and read back the filter texts an action sent; the remaining overrides do
// nothing or return a fixed answer.
class FakeWindow : public plugin::integration::WindowActions
{
public:
    QList<std::shared_ptr<type::VornJob>> selectedJobs() const override { return jobs; }
    QList<std::shared_ptr<type::VornWorker>> selectedWorkers() const override { return workers; }
    QList<type::VornWork> selectedFrames() const override { return {}; }
    QList<type::VornSubJob> selectedInstances() const override { return {}; }
    QList<type::VornSubJob> selectedRunningInstances() const override { return running; }
    QStringList selectedInstanceHosts(bool) const override { return {}; }
    void copySelectedJobIds() override {}
    void filterJobList(const QString& text) override { jobFilter = text; }
    void filterWorkerList(const QString& text) override { workerFilter = text; }
    void clearJobSelection() override { ++clears; }
    void selectWorkerOfSelectedInstance() override {}
    void modifyJobs(const QStringList&) override {}
    bool openSubmit(int) override { return true; }

    QList<std::shared_ptr<type::VornJob>> jobs;
    QList<std::shared_ptr<type::VornWorker>> workers;
    QList<type::VornSubJob> running;
    // Each holds only the latest text, since a new filter call overwrites the one before.
    QString jobFilter, workerFilter;
    int clears = 0;
};

} // namespace

using plugin::integration::JobCommand;

// One farm, one fake window and one Python interpreter serve all the slots, which QtTest runs in
// the order they are declared. Some slots build on earlier ones: farmTextStaysText locks the
// worker "a" that rebootTwo added to the farm. A slot that changes the farm's rights or the
// selected workers has to put them back for those after it.
class TestBuiltInActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    // The window and the host are handed out by address in initTestCase, so they are members and
    // not locals: the pointers stay valid for the whole run.
    FakeWindow m_window;
    FakeHost m_host;
    QTemporaryDir m_config;

    // Puts pending jobs straight into the farm's model, without a submit request, and returns
    // their ids in the order they were added. The write lock covers the whole batch and is
    // released on return, so callers can lock the model themselves.
    QList<int> addJobs(int count)
    {
        QList<int> ids;
        QWriteLocker locker(&m_farm->model().lock());
        for (int i = 0; i < count; ++i) {
            VnJob job;
            job.setName("j");
            job.status().setValue(VnStatus::Pending);
            ids << m_farm->model().addJob(job);
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        // Set before anything else starts, so configuration looked up through this variable comes
        // from the temporary folder and not from the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        // Every right: the farm's own checks are not what these tests are about.
        QVERIFY(m_farm->set("users." + util::currentUserName(), QString::number(0x7FFFFFFF)));
        // The order matters: the bindings are registered, then the interpreter starts, and only
        // then can the import find PythonQt.tsm. The import fills the main module, so later
        // snippets can use names such as VornUI directly.
        plugin::integration::registerBindings();
        python::PythonEnvironment::start();
        QVERIFY(util::mainPythonModule().exec("from PythonQt.tsm import *\nimport vn\n"));
        plugin::integration::setWindowActions(&m_window);
        plugin::PluginManager::setMainWindow(&m_host);
    }

    void cleanupTestCase()
    {
        // Python goes down while the farm is still running, so nothing a script still holds
        // outlives the server it may talk to.
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void commandTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariantList>("ids");
        QTest::addColumn<QStringList>("expected");
        // One job is named by its id, several by their number: "Retry Job job 7" but "Retry Job 2
        // jobs". The key is the label in capitals followed by _JOB, so a label that already ends
        // in "Job" gives "RETRY JOB_JOB", with its space kept. The key is the same for one job and
        // for many.
        QTest::newRow("one") << "Retry Job" << QVariantList{7}
                             << QStringList{"Retry Job job", "Retry Job job 7",
                                            "showDialog/VORNUI_RETRY JOB_JOB"};
        QTest::newRow("two") << "Retry Job" << QVariantList{7, 8}
                             << QStringList{"Retry Job jobs", "Retry Job 2 jobs",
                                            "showDialog/VORNUI_RETRY JOB_JOB"};
        QTest::newRow("kill") << "Kill Job" << QVariantList{1, 2, 3}
                              << QStringList{"Kill Job jobs", "Kill Job 3 jobs",
                                             "showDialog/VORNUI_KILL JOB_JOB"};
        QTest::newRow("remove") << "Remove" << QVariantList{4}
                                << QStringList{"Remove job", "Remove job 4",
                                               "showDialog/VORNUI_REMOVE_JOB"};
        QTest::newRow("interrupt")
            << "Interrupt" << QVariantList{4, 5}
            << QStringList{"Interrupt jobs", "Interrupt 2 jobs", "showDialog/VORNUI_INTERRUPT_JOB"};
    }

    void commandTexts()
    {
        QFETCH(QString, label);
        QFETCH(QVariantList, ids);
        QFETCH(QStringList, expected);
        const auto texts = plugin::integration::jobCommandTexts(label, ids);
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators between the macro's arguments.
        QCOMPARE((QStringList{texts.title, texts.text, texts.dontAskKey}), expected);
    }

    void commandsAndPermissions()
    {
        QStringList seen;
        for (const JobCommand& command : plugin::integration::jobCommands())
            seen << command.label + "/" + command.permission;
        // Fixes the order as well as the names and permissions, because other tests pick Kill Job
        // by its position, at(2).
        QCOMPARE(seen, (QStringList{"Retry Job/retry", "Remove/remove", "Kill Job/kill",
                                    "Shove/admin", "Interrupt/interrupt"}));
    }

    // 250 jobs go out in three ascending requests and the farm kills them all; nothing to report.
    void killInBatches()
    {
        QList<int> ids = addJobs(250);
        QVariantList shuffled;
        for (int i = ids.size() - 1; i >= 0; --i)
            shuffled << ids.at(i);
        // Compares the ids as numbers, because as text 10 would sort before 9. The list is
        // ascending when it is passed on, so the checks below hold whether or not the batching
        // sorts for itself.
        std::sort(shuffled.begin(), shuffled.end(),
                  [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
        QList<QList<int>> batches;
        QList<int> codes;
        JobCommand kill = plugin::integration::jobCommands().at(2);
        // Keeps a copy of the real command before the member is replaced. The wrapper sends
        // through this copy; calling kill.command inside it would call the wrapper again without
        // end.
        const auto send = kill.command;
        // Notes the ids of each request and still sends it to the farm, so the test can check both
        // how the jobs were divided and what became of them.
        kill.command = [&](VnCommand& command, VnJobIdList& affected) {
            QList<int> batch;
            for (int i = 0; i < command.jobIdList().count(); ++i)
                batch << command.jobIdList().at(i)->id();
            batches << batch;
            const bool ok = send(command, affected);
            // Read after the send, so this is the code the request carries once the real command
            // has run.
            codes << command.action();
            return ok;
        };
        QStringList warnings;
        plugin::integration::runJobCommandInBatches(
            kill, shuffled, "s", [&](const QString& t, const QString& x) { warnings << t + x; });
        // 250 jobs at no more than 100 a request make 100, 100 and 50. The first id of the first
        // batch and the last id of the last one show that the order runs across the batches.
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches.at(0).size(), 100);
        QCOMPARE(batches.at(1).size(), 100);
        QCOMPARE(batches.at(2).size(), 50);
        QCOMPARE(batches.at(0).first(), ids.first());
        QCOMPARE(batches.at(2).last(), ids.last());
        QVERIFY(std::is_sorted(batches.at(1).begin(), batches.at(1).end()));
        QCOMPARE(codes, (QList<int>{207, 207, 207}));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
        // The jobs are checked after three ticks of the farm, not right after the answer. The read
        // lock is taken only then and held for the whole loop.
        m_farm->tick(3);
        QReadLocker locker(&m_farm->model().lock());
        for (int id : ids)
            QCOMPARE(QString::fromUtf8(m_farm->model().jobs().at(id).status().name().constData()),
                     QStringLiteral("killed"));
    }

    // A job the farm does not have is named in the warning; a failed request is reported too.
    void missingAndFailedAreReported()
    {
        // Only one of the two ids exists. The title uses the plural because two jobs were asked
        // for, while the text names just the missing one, 999999.
        const int id = addJobs(1).first();
        QStringList warnings;
        const auto sink = [&](const QString& t, const QString& x) {
            warnings << t + "|" + x;
        };
        plugin::integration::runJobCommandInBatches(plugin::integration::jobCommands().at(2),
                                                    {id, 999999}, "s", sink);
        QCOMPARE(warnings, QStringList{"Could not kill job jobs|Kill Job of jobs failed for job "
                                       "999999"});
        // The sink adds to the same list for both halves, so the first warning has to go before
        // the second comparison.
        warnings.clear();
        // A command that always returns false stands for a failed request, and nothing is sent to
        // the farm. With no answer to go by, the warning names no job id, only "Shove of job
        // failed".
        JobCommand refused{"Shove", "admin", [](VnCommand&, VnJobIdList&) {
                               return false;
                           }};
        plugin::integration::runJobCommandInBatches(refused, {id}, "", sink);
        QCOMPARE(warnings, QStringList{"Could not shove job|Shove of job failed"});
    }

    void lockText_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("locked");
        QTest::addColumn<QString>("expected");
        // The first processors get 1 and the rest 0, one entry for each core. Three locked of
        // eight marks processors 0 to 2.
        QTest::newRow("8 cores, 3 locked")
            << 8 << 3
            << "host.processor_0=1,host.processor_1=1,host.processor_2=1,host.processor_3=0,"
               "host.processor_4=0,host.processor_5=0,host.processor_6=0,host.processor_7=0";
        // The count is held between 0 and the number of cores: 6 on a worker with two cores marks
        // both and adds no third entry, and -1 in the next row marks none.
        QTest::newRow("more than the worker has")
            << 2 << 6 << "host.processor_0=1,host.processor_1=1";
        QTest::newRow("below zero") << 2 << -1 << "host.processor_0=0,host.processor_1=0";
        QTest::newRow("no cores") << 0 << 3 << "";
    }

    void lockText()
    {
        QFETCH(int, cores);
        QFETCH(int, locked);
        QFETCH(QString, expected);
        QCOMPARE(plugin::integration::partialLockText(cores, locked), expected);
    }

    void lockDialog_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("expected");
        // Percentages round to the nearest slot with halves going up: 25% of 6 is 1.5 and locks 2,
        // 50% of 1 is 0.5 and locks 1, and 10% of 3 is 0.3 and locks none.
        QTest::newRow("25% of 6") << "lockPercentRadio" << 25 << 6 << 2;
        QTest::newRow("10% of 3") << "lockPercentRadio" << 10 << 3 << 0;
        QTest::newRow("50% of 1") << "lockPercentRadio" << 50 << 1 << 1;
        QTest::newRow("100% of 7") << "lockPercentRadio" << 100 << 7 << 7;
        QTest::newRow("3 slots") << "lockSlotsRadio" << 3 << 5 << 3;
        // This mode counts the slots left free, so 1 of 4 locks 3.
        QTest::newRow("all but 1") << "lockAllSlotsExceptRadio" << 1 << 4 << 3;
    }

    void lockDialog()
    {
        QFETCH(QString, mode);
        QFETCH(int, value);
        QFETCH(int, slotCount);
        QFETCH(int, expected);
        ui::dialog::PartialLockWorkerDialog dialog(8);
        auto* radio = dialog.findChild<QRadioButton*>(mode);
        QVERIFY(radio);
        radio->setChecked(true);
        // replace changes the string in place, so it works on a copy of the mode. The spin box's
        // name follows from the radio button's: lockPercentRadio becomes lockPercentSpin.
        QString spinName = mode;
        auto* spin = dialog.findChild<QSpinBox*>(spinName.replace("Radio", "Spin"));
        QVERIFY(spin->isEnabled());
        // Only the spin box beside the chosen radio button may be enabled, so the other modes'
        // numbers cannot be edited by mistake.
        for (auto* other : dialog.findChildren<QSpinBox*>())
            QCOMPARE(other->isEnabled(), other == spin);
        spin->setValue(value);
        QCOMPARE(dialog.lockedSlotCount(slotCount), expected);
        // The limit comes from the 8 given to the constructor, not from the slot count passed to
        // lockedSlotCount, which differs from row to row.
        QCOMPARE(dialog.findChild<QSpinBox*>("lockSlotsSpin")->maximum(), 8);
        // Every choice reads in full with this system's fonts, and the box is no smaller than
        // its 250 x 145.
        dialog.show();
        QVERIFY(dialog.width() >= 250 && dialog.height() >= 145);
        // A button narrower than its size hint would cut off its text.
        for (const QRadioButton* choice : dialog.findChildren<QRadioButton*>())
            QVERIFY2(choice->width() >= choice->sizeHint().width(), qPrintable(choice->text()));
    }

    // One order with one "name" filter holding both workers; the farm takes them down.
    void rebootTwo()
    {
        {
            // The inner block releases the lock before the order goes out, so the farm is never
            // asked to change workers while this thread still holds its model.
            QWriteLocker locker(&m_farm->model().lock());
            // Both workers stay in the model after this test, and farmTextStaysText later uses "a"
            // as the worker the farm knows.
            m_farm->model().workers().append(vornfarm::Worker("a", 0x7F000102, 8, 1024, false));
            m_farm->model().workers().append(vornfarm::Worker("b", 0x7F000103, 4, 1024, false));
        }
        QVERIFY(plugin::integration::rebootHosts({"a", "b"}));
        QReadLocker locker(&m_farm->model().lock());
        // Counts a worker as down when its state differs from that of the first worker in the
        // model, which was there before these two and is not part of the order. The farm must
        // therefore start with a worker of its own.
        int down = 0;
        for (const auto& worker : m_farm->model().workers()) {
            if (worker.name() == "a" || worker.name() == "b")
                down += worker.state() != m_farm->model().workers().first().state();
        }
        QCOMPARE(down, 2);
    }

    void jobLogDirectories()
    {
        // Jobs are grouped by thousands: the folder is the id rounded down to a multiple of 1000.
        // So 999 goes under 0, 1000 opens the next group and 12345 goes under 12000.
        QCOMPARE(plugin::integration::jobLogDirectory("/r", 999), QStringLiteral("/r/job/0/999"));
        QCOMPARE(plugin::integration::jobLogDirectory("/r", 1000),
                 QStringLiteral("/r/job/1000/1000"));
        QCOMPARE(plugin::integration::jobLogDirectory("/r", 12345),
                 QStringLiteral("/r/job/12000/12345"));
    }

    void zipLogDirectory()
    {
        QTemporaryDir root, desktop;
        // Builds the nested path for job 4711 below the temporary root, ending in job/4000/4711;
        // mkpath then creates all the levels at once.
        const QString dir = plugin::integration::jobLogDirectory(root.path(), 4711);
        QVERIFY(QDir().mkpath(dir));
        QFile log(dir + "/out.log");
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("x");
        // The byte is still in the file's buffer until the close, and the archive is made from
        // what is on disk.
        log.close();
        QVERIFY(plugin::integration::zipJobLogDirectory(dir, desktop.path(), 4711));
        // QFileInfo reports size 0 for a file that does not exist, so this one check covers a
        // missing archive as well as an empty one.
        QVERIFY(QFileInfo(desktop.path() + "/4711_logs.zip").size() > 0);
    }

    void runningInstanceFilters()
    {
        // The types are set up first, then the built-in actions are added and registered; only
        // after that can getPlugin find them by type, category and name.
        plugin::PluginManager::initPluginTypes();
        plugin::integration::addBuiltInActions();
        plugin::PluginManager::registerAllInternalPlugins();
        type::VornSubJob instance;
        // The job filter is made from the instance's pid and the worker filter from its host, so
        // the two fields get values that cannot be confused.
        instance.pid = 4711;
        instance.host = "w1";
        m_window.running = {instance};
        const auto filterJob =
            plugin::PluginManager::getPlugin("menu", "runningInstance", "Filter job");
        // Ends the test with a clear failure if the action is not registered, instead of calling
        // run through a null pointer.
        QVERIFY(filterJob);
        filterJob->run(QVariant());
        QCOMPARE(m_window.jobFilter, QStringLiteral("id:==4711"));
        plugin::PluginManager::getPlugin("menu", "runningInstance", "Filter worker")
            ->run(QVariant());
        QCOMPARE(m_window.workerFilter, QStringLiteral("w1"));
    }

    // A worker name holding markup: every box the worker actions show names it as text, never as
    // a heading or a live link. The farm knows no such worker, so each order also fails.
    void farmTextStaysText()
    {
        // By default a Qt label guesses its format from the text, and this heading and link would
        // be drawn as markup. Only a label set to plain text shows the name as it is written.
        const QString name = QStringLiteral("<h1>w</h1><a href=\"http://127.0.0.1/\">x</a>");
        // The administrator's actions are offered to administrators only.
        auto admin = std::make_shared<config::pack::MemoryConfig>(VORN_IS_ADMIN);
        admin->setValue(true, true);
        config::ConfigManager::add(admin);
        QVERIFY(config::ConfigManager::get(VORN_IS_ADMIN)->value().toBool());
        // The actions are registered again now that the administrator setting is true, so that the
        // ones meant for administrators can be found.
        plugin::PluginManager::initPluginTypes();
        plugin::integration::addBuiltInActions();
        plugin::PluginManager::registerAllInternalPlugins();
        auto worker = std::make_shared<type::VornWorker>();
        worker->name = name;
        worker->cores = 4;
        m_window.workers = {worker};

        QStringList boxes;
        QStringList richLabels;
        // The actions open modal boxes that hold up run() until they are answered. The timer keeps
        // firing inside their event loops and answers them. It is declared after the two lists its
        // lambda writes to, so it is destroyed before them.
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A QMessageBox is also a QDialog, so it has to be tested first; otherwise the boxes
            // would be accepted without their titles and labels being looked at.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->windowTitle();
                for (const QLabel* label : box->findChildren<QLabel*>()) {
                    if (label->text().contains(name) && label->textFormat() != Qt::PlainText)
                        richLabels << box->windowTitle() + ": " + label->text();
                }
                // A box with a Yes button is a question and gets Yes, so the order really goes
                // out. The others only report something and are closed with Ok.
                box->done(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->accept();
            }
        });
        answerer.start(20);
        // Without rights every order is refused, and each refusal is shown.
        const QString rightsKey = "users." + util::currentUserName();
        QVERIFY(m_farm->set(rightsKey, "0"));
        for (const char* action : {"Reboot host", "Shut down host", "Ban host"})
            plugin::PluginManager::getPlugin("menu", "host", action)->run(QStringList{name});
        // The other three actions get the worker's name as their argument. This one gets none and
        // takes its workers from the window's selection, and its dialog is accepted with the
        // values it opens with.
        plugin::PluginManager::getPlugin("menu", "host", "Partially lock")->run(QVariant());
        // The orders go out on the pool: their refusals come back as they are answered.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 7, 30000);
        // Gives the rights back at once, because the last part of this test and the slots after it
        // need them.
        QVERIFY(m_farm->set(rightsKey, QString::number(0x7FFFFFFF)));
        answerer.stop();
        m_window.workers.clear();

        // The refusals come back in no fixed order, so the titles are sorted. The seven are three
        // questions and four refusals; the partial lock asks no question of its own.
        boxes.sort();
        QCOMPARE(boxes,
                 (QStringList{"Ban host(s)?", "Could not ban host(s)", "Could not lock host(s)",
                              "Could not reboot host(s)", "Could not shut down host(s)",
                              "Reboot host(s)?", "Shut down host(s)?"}));
        QVERIFY2(richLabels.isEmpty(), qPrintable(richLabels.join("\n")));

        // A worker the farm has is locked without a word.
        auto known = std::make_shared<type::VornWorker>();
        // This is the worker rebootTwo put into the farm's model, so farmTextStaysText cannot pass
        // if it is run without that slot.
        known->name = QStringLiteral("a");
        known->cores = 8;
        m_window.workers = {known};
        boxes.clear();
        // The lock dialog is modal here too, so without the timer run() would never return.
        answerer.start(20);
        plugin::PluginManager::getPlugin("menu", "host", "Partially lock")->run(QVariant());
        answerer.stop();
        m_window.workers.clear();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(", ")));
    }

    void recordsFromPython()
    {
        QCOMPARE(pythonValue("r = VornStatusTally().total()", "r").toInt(), 0);
        auto job = std::make_shared<type::VornJob>();
        job->numericId = 12;
        // Inserted in the opposite order to the text expected below, which has host.memory first:
        // the result is sorted by name, not by insertion.
        job->reservations.insert("host.processors", "1");
        job->reservations.insert("host.memory", "512");
        type::VornPackage a, b, a2;
        a.name = "a";
        a.value = "first";
        b.name = "b";
        a2.name = "a";
        a2.value = "later";
        // Two packages share the name "a". Python gets a dict with one entry per name, and the
        // later package wins, so its value is "later".
        job->packages = {a, b, a2};
        job->agenda.resize(2);
        m_window.jobs = {job};
        // The variable j stays in Python's main module after this call, and the snippets further
        // down go on using it.
        QCOMPARE(
            pythonValue("j = VornUI().selectedJobs()[0]\nr = j.reservations()", "r").toString(),
            QStringLiteral("host.memory=512,host.processors=1"));
        QCOMPARE(pythonValue("r = sorted(j.packages().keys()) + [j.packages()['a'].value()]", "r")
                     .toStringList(),
                 (QStringList{"a", "b", "later"}));
        // Scripts hold copies: changing them leaves the window's record alone.
        QCOMPARE(pythonValue("l = j.agenda()\nl.pop()\nr = len(j.agenda())", "r").toInt(), 2);
        // The snippet popped an entry from its own list. Both a new call to agenda() and the C++
        // record must still have two.
        QCOMPARE(job->agenda.size(), 2);
        // Empties the selection so the next check sees none; the Python variable j is not touched
        // by this.
        m_window.jobs.clear();
        QCOMPARE(
            pythonValue("r = len(VornUI().selectedJobs()) + len(VornUI().selectedWorkers())", "r")
                .toInt(),
            0);
        QCOMPARE(pythonValue("r = j.id()", "r").toInt(), 12); // the copy outlives the selection
    }

    void vornUIFromPython()
    {
        // The configuration folder is a new temporary one and no path mapping is set up here, so
        // the path comes back unchanged.
        QCOMPARE(pythonValue("r = VornUI().mapOutputPath('/r/a.exr')", "r").toString(),
                 QStringLiteral("/r/a.exr"));
        QCOMPARE(pythonValue("r = type(VornUI().config()).__name__", "r").toString(),
                 QStringLiteral("dict"));
    }

    void pingList()
    {
        // An endpoint has the worker's name before the "@", and only that part is passed on to be
        // pinged.
        const QString local = m_farm->workerEndpoints().value(0).section('@', 0, 0);
        // Names under .invalid are reserved and never resolve, so the second row cannot get an
        // answer on any network.
        ui::dialog::PingResultDialog dialog({local, "nosuchworker.invalid"});
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 60000);
        // Rows follow the order of the names given: row 0 is the farm's worker, with a time ending
        // in "ms", and row 1 the unknown name. The text is polled because it may be filled in
        // slightly after the dialog reports that it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.table()->item(1, 1)->text() == "timeout", 5000);
        QVERIFY(dialog.table()->item(0, 1)->text().endsWith("ms"));
        dialog.hide();
    }
};

// Creates the QApplication before any slot runs; the dialogs, message boxes and timers above
// depend on it.
QTEST_MAIN(TestBuiltInActions)
#include "tst_builtinactions.moc"
