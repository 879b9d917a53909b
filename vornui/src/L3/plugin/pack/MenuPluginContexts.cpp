/*
 * Turns a list's selection into Python statements that fetch the selected items from the farm and
 * wrap them for a plugin. Each context builds its lines with its own function and runs them
 * through runLines, which first binds `plugin` and empties the list the plugin will receive. The
 * lines run in the main module, where MenuPlugin then passes that list to askUser and run.
 * Afterwards the frame and instance contexts refresh their view in the main window if the plugin's
 * result asks for it.
 */
#include "plugin/pack/MenuPluginContexts.h"

#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuPlugin.h"
#include "python/Module.h"
#include "util/Assert.h"
#include "util/PythonModules.h"

#include <QMap>

namespace plugin::pack {

namespace {

const QString kRefreshKey = QStringLiteral("refresh.jobs");
const QString kScriptName = QStringLiteral("<menu context>");

// Runs the context's statements after binding the plugin. The plugin key comes from the
// plugin's own type and name, reduced to an identifier.
void runLines(const QString& pluginKey, const QString& uiList, const QStringList& lines)
{
    // The empty list comes before the farm is asked: a failed request leaves the plugin an
    // empty list, not the previous run's.
    QStringList script{
        QStringLiteral("plugin = getattr(vornui.plugins, %1)").arg(python::literal(pluginKey)),
        QStringLiteral("%1 = []").arg(uiList)};
    script += lines;
    // The lines run as one script, so a line that raises stops those after it; what was appended
    // before stays in the list.
    util::mainPythonModule().exec(script.join(QLatin1Char('\n')), kScriptName);
}

// "12:3" as (12, 3); texts that are not numbers read as 0.
QStringList parts(const QVariant& element)
{
    // Empty parts are kept so that each number stays in its place: `:3` gives an empty job id and
    // 3, not 3 as the job id.
    return element.toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
}

void refreshIfAsked(const QVariantMap& result, void (PluginHost::*refresh)())
{
    if (!result.contains(kRefreshKey))
        return;
    if (PluginHost* host = PluginManager::mainWindow())
        (host->*refresh)();
}

} // namespace

QStringList jobContextLines(const QVariant& selection)
{
    QStringList ids;
    // Reading each id as an int lets nothing but numbers into the script: 12 and 15 become `id =
    // [12,15]`, and an id that is not a number becomes 0.
    for (const QVariant& id : selection.toList())
        ids.append(QString::number(id.toInt()));
    return {QStringLiteral("jobs = vn.jobinfo(id = [%1])").arg(ids.join(QLatin1Char(','))),
            QStringLiteral("uiJobs = [VnUIJob(job) for job in jobs]")};
}

QStringList hostContextLines(const QVariant& selection)
{
    // Each name is a Python string literal of exactly that name: a quote or a backslash in a
    // worker name stays part of the name.
    QStringList names;
    for (const QString& name : selection.toStringList())
        names.append(python::literal(name));
    const QString list = names.isEmpty() ? QStringLiteral("''") : names.join(QLatin1Char(','));
    return {QStringLiteral("hosts = vn.hostinfo(name = [%1])").arg(list),
            QStringLiteral("uiHosts = [VnUIHost(host) for host in hosts]")};
}

QStringList frameContextLines(const QVariant& selection)
{
    const QVariantList elements = selection.toList();
    if (elements.isEmpty())
        return {};
    // The job is fetched once, by the id in the first element, so the selection must hold frames
    // of one job.
    QStringList lines{QStringLiteral("job = vn.jobinfo(id = %1, agenda=True)[0]")
                          .arg(parts(elements.first()).value(0).toInt())};
    for (const QVariant& element : elements) {
        // Frame orders count from one and the agenda list from zero: `12:3` is agenda()[2] of job
        // 12.
        const int order = parts(element).value(1).toInt();
        lines.append(
            QStringLiteral("uiFrames.append(VnUIFrame(frame=job.agenda()[%1]))").arg(order - 1));
    }
    return lines;
}

QStringList instanceContextLines(const QVariant& selection)
{
    // Grouping makes one request per job: `7:1`, `9:2` and `7:3` become job 7 with 1 and 3, then
    // job 9 with 2. The map sorts by job id, so the plugin's list follows that order, and the
    // selection's order within a job.
    QMap<int, QList<int>> instancesByJob;
    for (const QVariant& element : selection.toList()) {
        const QStringList ids = parts(element);
        // An element without exactly two parts, such as `7`, is refused here rather than read as
        // instance 0.
        exception::assertCondition(
            ids.size() == 2, QStringLiteral("vornui/src/L3/plugin/pack/menuPluginInstanceContext"),
            __LINE__,
            QStringLiteral("Could not extract job/instance ids from %1").arg(element.toString()));
        instancesByJob[ids.at(0).toInt()].append(ids.at(1).toInt());
    }
    QStringList lines;
    for (auto job = instancesByJob.cbegin(); job != instancesByJob.cend(); ++job) {
        lines.append(QStringLiteral("job = vn.jobinfo(id = %1, subjobs=True)[0]").arg(job.key()));
        for (int instance : job.value())
            lines.append(QStringLiteral("uiInstances.append(VnUISubjob(subjob=job.subjobs()[%1]))")
                             .arg(instance));
    }
    return lines;
}

void MenuPluginJobContext::bindSelection(const QVariant& selection, const QString& pluginKey)
{
    runLines(pluginKey, uiListName(), jobContextLines(selection));
}

void MenuPluginHostContext::bindSelection(const QVariant& selection, const QString& pluginKey)
{
    runLines(pluginKey, uiListName(), hostContextLines(selection));
}

void MenuPluginFrameContext::bindSelection(const QVariant& selection, const QString& pluginKey)
{
    runLines(pluginKey, uiListName(), frameContextLines(selection));
}

void MenuPluginFrameContext::handleResult(const QVariantMap& result)
{
    refreshIfAsked(result, &PluginHost::refreshFrames);
}

void MenuPluginInstanceContext::bindSelection(const QVariant& selection, const QString& pluginKey)
{
    runLines(pluginKey, uiListName(), instanceContextLines(selection));
}

void MenuPluginInstanceContext::handleResult(const QVariantMap& result)
{
    refreshIfAsked(result, &PluginHost::refreshInstances);
}

// MenuPlugin::run asserts that its context is registered, so this must come before the first run.
// Calling it again replaces the contexts under the same names.
void registerMenuPluginContexts()
{
    MenuPlugin::registerContext(JOB_CONTEXT, std::make_shared<MenuPluginJobContext>());
    MenuPlugin::registerContext(HOST_CONTEXT, std::make_shared<MenuPluginHostContext>());
    MenuPlugin::registerContext(FRAME_CONTEXT, std::make_shared<MenuPluginFrameContext>());
    MenuPlugin::registerContext(INSTANCE_CONTEXT, std::make_shared<MenuPluginInstanceContext>());
    // Running instances are instances too: the copied instance plugins bind them the same way.
    MenuPlugin::registerContext(RUNNING_INSTANCE_CONTEXT,
                                std::make_shared<MenuPluginInstanceContext>());
}

} // namespace plugin::pack
