/*
 * Fills the context menus of the job, host, instance and running-instance lists and carries out
 * what the entries do. addBuiltInActions registers them with the PluginManager. Callbacks that
 * need the window read g_window when they run, so setWindowActions may come later, but the
 * configuration has to be ready first because the admin entries are decided at registration. Farm
 * requests start on the GUI thread, pass a confirmation or dialog where there is one, run on the
 * pool through runFarmTask and send warnings back through onGuiThread. Changing priorities and
 * zipping logs go through Python.
 */
#include "plugin/integration/BuiltInActions.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/JobCommands.h"
#include "plugin/integration/WindowActions.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "ui/dialog/PartialLockWorkerDialog.h"
#include "ui/dialog/PingDialogs.h"
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/FarmTask.h"
#include "ui/util/PlainMessageBox.h"
#include "util/Desktop.h"
#include "util/PythonModules.h"

#include "VnClientConfig.h"
#include "VnHostname.h"
#include "VnOrder.h"
#include "VnRequests.h"
#include "VnStringList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <memory>

namespace plugin::integration {

namespace {

// Not owned, and null until setWindowActions is called. As a plain pointer it does not notice the
// window's destruction, so it has to be reset to null before the window goes away.
WindowActions* g_window = nullptr;

using Callback = pack::MenuFunctionPlugin::Callback;

// Hands back the same object that was registered, so callers can chain setEnabledCheck or
// setPermission on the result.
std::shared_ptr<pack::MenuFunctionPlugin> addAction(const QString& set, const QString& context,
                                                    const QString& label, Callback callback)
{
    auto plugin =
        std::make_shared<pack::MenuFunctionPlugin>(std::move(callback), label, context, QString());
    PluginManager::addInternalPlugin(set, plugin);
    return plugin;
}

QString vnText(const VnString& text)
{
    // The length is passed along, so decoding does not depend on a terminating zero.
    return QString::fromUtf8(text.constData(), text.length());
}

// Says which of the asked hosts the farm did not report; false when the request failed or some
// host is missing.
bool reportHosts(const QString& what, bool sent, const QStringList& asked, const QStringList& done)
{
    // Names are compared without case: asked "Node1, node2" and answered "node1", only node2 is
    // missing.
    QStringList missing;
    for (const QString& name : asked) {
        if (!done.contains(name, Qt::CaseInsensitive))
            missing << name;
    }
    if (sent && missing.isEmpty())
        return true;
    // `what` is a bare verb such as "reboot", because it has to fit all three sentences. A failed
    // request lists every asked host, since nothing is known about any of them. The two-argument
    // arg() fills both places in one pass, so a host name containing "%1" is not replaced again.
    const QString text = sent ? QStringLiteral("The farm did not %1 host(s) %2")
                                    .arg(what, missing.join(QStringLiteral(", ")))
                              : QStringLiteral("The request to %1 host(s) %2 failed")
                                    .arg(what, asked.join(QStringLiteral(", ")));
    // Host orders run on the pool, where no widget may be shown. The texts are captured by value
    // because this function can return before the box opens.
    ui::util::onGuiThread([what, text] {
        ui::util::showPlainMessage(QMessageBox::Warning, nullptr,
                                   QStringLiteral("Could not %1 host(s)").arg(what), text);
    });
    return false;
}

// Sends a single order for all names and lets reportHosts compare the answer with what was asked.
// `request` fills the host list with the workers it reached, so both a failed request and a
// left-out host end in false.
bool sendHostOrder(const QStringList& names, const QString& what,
                   bool (*request)(VnOrder&, VnHostnameList&))
{
    // Without a name the order would address every worker.
    if (names.isEmpty() || names.first().isEmpty())
        return false;
    VnOrder order;
    // The first name goes in with the filter, the others become further values of that same
    // filter: for a, b and c there is one "name" filter with three values, not three filters.
    auto* filter = new VnFilter(VnString("name"), VnString("="), VnString(names.first()));
    for (int i = 1; i < names.size(); ++i)
        filter->values().append(new VnField(VnString(names.at(i))));
    order.filterList().append(filter);
    VnHostnameList hosts;
    const bool sent = request(order, hosts);
    QStringList done;
    for (int i = 0; i < hosts.count(); ++i)
        done << vnText(hosts.at(i)->host());
    return reportHosts(what, sent, names, done);
}

// Asks once for the whole selection, then runs `action` on the pool. `text` needs a %1 for the
// joined host names. The names and the action are copied into the callback, so it does not depend
// on the caller's variables. An `action` that returns bool is accepted too; its result is dropped,
// as the host orders show their own warnings.
void confirmHosts(const QVariant& selection, const QString& title, const QString& text,
                  const QString& informative, const QString& key,
                  const std::function<void(const QStringList&)>& action)
{
    const QStringList names = selection.toStringList();
    if (names.isEmpty())
        return;
    ui::util::confirmWithDontAsk(
        title, text.arg(names.join(QStringLiteral(", "))), informative, key,
        [action, names] { ui::util::runFarmTask([action, names] { action(names); }); });
}

// Locks some slots on each selected worker. The number is chosen once in a dialog, but every
// worker gets a text of its own because core counts differ.
void partiallyLockHosts()
{
    if (!g_window)
        return;
    const auto workers = g_window->selectedWorkers();
    // The dialog is built for the biggest worker: with 8, 16 and 4 cores selected it is given 16.
    int largest = 0;
    for (const auto& worker : workers)
        largest = qMax(largest, worker->cores);
    if (workers.isEmpty())
        return;
    ui::dialog::PartialLockWorkerDialog dialog(largest);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A worker the farm did not name back was not locked, though the request went through.
    QList<QPair<QString, QString>> locks; // worker name, lock text
    // The dialog is a widget on this stack frame and must not be used from the pool, so the lock
    // texts are worked out here and the task receives plain strings.
    for (const auto& worker : workers)
        locks.append(
            {worker->name, partialLockText(worker->cores, dialog.lockedSlotCount(worker->cores))});
    ui::util::runFarmTask([locks] {
        QStringList failed;
        // An order carries one text, so each worker needs a request of its own. Failures are
        // gathered and shown in one box at the end instead of one box per worker.
        for (const auto& [name, text] : locks) {
            VnOrder order;
            order.setText(VnString(text));
            order.filterList().append(new VnFilter(VnString("name"), VnString("="), VnString(name)));
            VnHostnameList hosts;
            bool locked = vn_lock_workers(order, hosts);
            // Success takes two steps: the request went through, and the answer names this worker,
            // compared without case.
            if (locked) {
                QStringList done;
                for (int i = 0; i < hosts.count(); ++i)
                    done << vnText(hosts.at(i)->host());
                locked = done.contains(name, Qt::CaseInsensitive);
            }
            if (!locked)
                failed << name;
        }
        if (failed.isEmpty())
            return;
        ui::util::onGuiThread([failed] {
            ui::util::showPlainMessage(QMessageBox::Warning, nullptr,
                                       QStringLiteral("Could not lock host(s)"),
                                       QStringLiteral("The farm did not lock host(s) %1")
                                           .arg(failed.join(QStringLiteral(", "))));
        });
    });
}

// Lets "Select worker" be used only when the selection yields exactly one host and that host has a
// name. A false `enabled` stays false.
bool canSelectWorker(bool enabled)
{
    if (!enabled || !g_window)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    // The focused widget decides which instance list is asked. The text has to equal the tree's
    // object name; without a match, or with no focus at all, the selection of the other list is
    // read.
    const bool running = focus && focus->objectName() == QLatin1String("runningInstancesTree");
    const QStringList hosts = g_window->selectedInstanceHosts(running);
    return hosts.size() == 1 && !hosts.first().isEmpty();
}

// Registers the job entries in a fixed order, with the supervisor commands from jobCommands()
// last. Those also get a permission; the two log entries get a check on the disk instead.
void addJobListActions()
{
    const QString set = QStringLiteral("Admin");
    const QString job = QStringLiteral("job");
    addAction(set, job, QStringLiteral("Modify Job"), [](const QVariant& selection) {
        if (g_window)
            g_window->modifyJobs(selection.toStringList());
    });
    addAction(set, job, QStringLiteral("Prioritize"),
              [](const QVariant& selection) { prioritizeJobs(selection.toStringList()); });
    // Filters by the first selected id only; further ids are ignored.
    addAction(set, job, QStringLiteral("Filter by PGRP"), [](const QVariant& selection) {
        const QVariantList ids = selection.toList();
        if (g_window && !ids.isEmpty())
            g_window->filterJobList(ids.first().toString());
    });
    addAction(set, job, QStringLiteral("Copy IDs to clipboard"), [](const QVariant&) {
        if (g_window)
            g_window->copySelectedJobIds();
    });
    // One existing folder is enough to enable the entry, so the search stops at the first hit.
    // With none found, each selected job costs one look at the file system.
    const auto anyLogDirectory = [](bool enabled) {
        if (!enabled || !g_window)
            return false;
        for (const auto& record : g_window->selectedJobs()) {
            if (QFileInfo(jobLogDirectory(jobLogRoot(), record->numericId)).isDir())
                return true;
        }
        return false;
    };
    addAction(set, job, QStringLiteral("Open log directory"), [](const QVariant& selection) {
        for (const QVariant& id : selection.toList())
            util::openFolder(jobLogDirectory(jobLogRoot(), id.toInt()));
    })->setEnabledCheck(anyLogDirectory);
    addAction(set, job, QStringLiteral("Zip log directory"), [](const QVariant& selection) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        for (const QVariant& id : selection.toList()) {
            zipJobLogDirectory(jobLogDirectory(jobLogRoot(), id.toInt()), desktop, id.toInt());
            util::openFolder(desktop);
        }
    })->setEnabledCheck(anyLogDirectory);
    // The list returned by jobCommands() is gone after the loop, so each callback keeps its own
    // copy of the command.
    for (const JobCommand& command : jobCommands()) {
        // Matched by label: renaming "Remove" in jobCommands() without changing it here would stop
        // the selection from being cleared.
        const bool remove = command.label == QLatin1String("Remove");
        addAction(set, job, command.label, [command, remove](const QVariant& selection) {
            std::function<void()> before;
            if (remove)
                before = [] {
                    // Runs after the user agreed and before the request goes out.
                    // confirmJobCommand has copied the ids by then, so clearing the selection does
                    // not lose them.
                    if (g_window)
                        g_window->clearJobSelection();
                };
            confirmJobCommand(command, selection, before);
        })->setPermission(command.permission);
    }
}

// Registers the host entries. Reboot, shut down and ban each have their own key for the "don't
// ask" choice, so silencing one question leaves the other two.
void addWorkerListActions()
{
    const QString host = QStringLiteral("host");
    const auto admin = config::ConfigManager::get(VORN_IS_ADMIN);
    // Read once, at registration: a later change of the setting does not add or remove these
    // entries. A missing setting counts as not being an administrator.
    if (admin && admin->value().toBool()) {
        const QString set = QStringLiteral("Admin");
        addAction(set, host, QStringLiteral("Reboot host"), [](const QVariant& selection) {
            confirmHosts(selection, QStringLiteral("Reboot host(s)?"),
                         QStringLiteral("Rebooting host(s) %1"),
                         QStringLiteral("Are you sure you want to reboot these host(s)?"),
                         QStringLiteral("showDialog/VORNUI_HOST_REBOOT"), rebootHosts);
        });
        addAction(set, host, QStringLiteral("Shut down host"), [](const QVariant& selection) {
            confirmHosts(selection, QStringLiteral("Shut down host(s)?"),
                         QStringLiteral("Shuting host(s) %1 down"),
                         QStringLiteral("Are you sure you want to shut these host(s) down?"),
                         QStringLiteral("showDialog/VORNUI_HOST_SHUT_DOWN"), shutDownHosts);
        });
        addAction(set, host, QStringLiteral("Ban host"), [](const QVariant& selection) {
            confirmHosts(selection, QStringLiteral("Ban host(s)?"),
                         QStringLiteral("Banning host(s) %1"),
                         QStringLiteral("Are you sure you want to ban these host(s)?"),
                         QStringLiteral("showDialog/VORNUI_HOST_BAN"), banHosts);
        });
    }
    const QString set = QStringLiteral("Host");
    addAction(set, host, QStringLiteral("Ping"), [](const QVariant& selection) {
        ui::dialog::PingResultDialog dialog(selection.toStringList());
        dialog.exec();
    });
    // Ignores the passed selection and takes the workers from the window, because the core counts
    // are needed besides the names.
    addAction(set, host, QStringLiteral("Partially lock"),
              [](const QVariant&) { partiallyLockHosts(); });
}

void addInstanceListActions()
{
    addAction(QStringLiteral("Instance"), QStringLiteral("instance"),
              QStringLiteral("Select worker"),
              [](const QVariant&) {
                  if (g_window)
                      g_window->selectWorkerOfSelectedInstance();
              })
        ->setEnabledCheck(canSelectWorker);
}

void addRunningInstanceListActions()
{
    const QString set = QStringLiteral("Running Instance");
    const QString context = QStringLiteral("runningInstance");
    addAction(set, context, QStringLiteral("Filter job"), [](const QVariant&) {
        // Without a window the list is empty, so the isEmpty test below also protects the use of
        // g_window. With several instances selected the first one decides; a pid of 4711 gives the
        // filter "id:==4711".
        const auto instances =
            g_window ? g_window->selectedRunningInstances() : QList<type::VornSubJob>();
        if (!instances.isEmpty())
            g_window->filterJobList(QStringLiteral("id:==%1").arg(instances.first().pid));
    });
    addAction(set, context, QStringLiteral("Filter worker"), [](const QVariant&) {
        const auto instances =
            g_window ? g_window->selectedRunningInstances() : QList<type::VornSubJob>();
        if (!instances.isEmpty())
            g_window->filterWorkerList(instances.first().host);
    });
}

} // namespace

// Stores the pointer without taking ownership. Passing null detaches the window, after which
// entries that depend on it do nothing.
void setWindowActions(WindowActions* window)
{
    g_window = window;
}

WindowActions* windowActions()
{
    return g_window;
}

// Needs a loaded configuration, but no window yet. Every call creates and registers new plugin
// objects.
void addBuiltInActions()
{
    addJobListActions();
    addWorkerListActions();
    addInstanceListActions();
    addRunningInstanceListActions();
}

QString jobLogDirectory(const QString& root, int jobId)
{
    // The integer division drops the last three digits: job 12345 gives root/job/12000/12345 and
    // job 999 gives root/job/0/999.
    return QStringLiteral("%1/job/%2/%3").arg(root).arg(jobId / 1000 * 1000).arg(jobId);
}

QString jobLogRoot()
{
    // The first call reads the configuration, and C++ makes that initialisation safe when several
    // threads arrive together. Later changes to the path are not noticed.
    static const QString root = [] {
        const VnClientConfig config;
        return vnText(config.logPath());
    }();
    return root;
}

// Writes an entry for every slot, locked ones first: 4 cores with 2 locked give processors 0 and 1
// the value 1, and 2 and 3 the value 0. No cores give an empty text.
QString partialLockText(int cores, int locked)
{
    // For 4 cores, 9 becomes 4 and -1 becomes 0. The inner qMax keeps the upper bound from falling
    // below the lower one, which qBound requires.
    const int k = qBound(0, locked, qMax(0, cores));
    QStringList items;
    for (int i = 0; i < cores; ++i)
        items << QStringLiteral("host.processor_%1=%2").arg(i).arg(i < k ? 1 : 0);
    return items.join(QLatin1Char(','));
}

// Waits for the farm's answer, so it is meant for the pool, as are the shut-down and ban requests
// below.
bool rebootHosts(const QStringList& names)
{
    return sendHostOrder(names, QStringLiteral("reboot"), vn_reboot_workers);
}

bool shutDownHosts(const QStringList& names)
{
    return sendHostOrder(names, QStringLiteral("shut down"), vn_shutdown_workers);
}

bool banHosts(const QStringList& names)
{
    // Bans take a plain list of host names instead of an order with a filter, so sendHostOrder
    // cannot be used.
    VnStringList list;
    for (const QString& name : names)
        list.append(new VnString(name));
    const bool sent = vn_ban_hosts(list);
    // The ban request has no list of affected hosts: only its failure can be told.
    return reportHosts(QStringLiteral("ban"), sent, names, sent ? names : QStringList());
}

void prioritizeJobs(const QStringList& ids)
{
    // The code below reads the first id, so an empty list has to end here.
    if (ids.isEmpty())
        return;
    // The first job's priority is asked for on the pool; the box opens with the answer and the
    // change goes out on the pool again.
    const int firstId = ids.first().toInt();
    ui::util::runFarmTask([ids, firstId] {
        const python::Module main = util::mainPythonModule();
        // -99 marks "not known": it is set before the query, and the except branch leaves it in
        // place when the query fails. The script does not import `vn`, so the main module must
        // already have it.
        main.exec(QStringLiteral("priority = -99\ntry:\n    priority = "
                                 "vn.jobinfo(id=%1)[0]['priority']\nexcept Exception:\n    pass\n")
                      .arg(firstId),
                  QStringLiteral("<Prioritize>"));
        const int current = main.integer(QStringLiteral("priority"));
        ui::util::onGuiThread([ids, current] {
            bool ok = false;
            // An unknown priority opens the box at 9999, a known one such as 500 at 500. The user
            // can choose from 1 to 9999, and cancelling changes no job.
            const int chosen = QInputDialog::getInt(
                nullptr, QStringLiteral("Priority"), QStringLiteral("Priority:"),
                current == -99 ? 9999 : current, 1, 9999, 1, &ok);
            if (!ok)
                return;
            ui::util::runFarmTask([ids, chosen] {
                // The one chosen value goes to all ids. They arrive as strings, hence int(jobId).
                // Handing ids and value over as variables avoids having to quote them inside the
                // script.
                util::mainPythonModule().exec(
                    QStringLiteral("for jobId in jobIds:\n"
                                   "    vn.modify({'priority': newPriority}, int(jobId))\n"),
                    QStringLiteral("<Prioritize>"),
                    {{QStringLiteral("jobIds"), ids}, {QStringLiteral("newPriority"), chosen}});
            });
        });
    });
}

bool zipJobLogDirectory(const QString& logDirectory, const QString& desktop, int jobId)
{
    const python::Module main = util::mainPythonModule();
    // make_archive adds the ".zip" itself, so zipBase has no extension: job 1234 becomes
    // 1234_logs.zip. The log directory is the archive's root, so entries are stored relative to
    // it. Passing the paths as variables keeps backslashes and quotes in them from breaking the
    // script.
    return main.exec(
        QStringLiteral("import shutil\n"
                       "shutil.make_archive(zipBase, 'zip', zipRoot)\n"),
        QStringLiteral("<Zip log directory>"),
        {{QStringLiteral("zipBase"), QStringLiteral("%1/%2_logs").arg(desktop).arg(jobId)},
         {QStringLiteral("zipRoot"), logDirectory}});
}

} // namespace plugin::integration
