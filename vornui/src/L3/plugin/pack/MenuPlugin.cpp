/*
 * Turns a Python file into a menu entry and runs it on the current selection. Loading stores the
 * Python object in vornui.plugins under a key; a run has the list's context bind that object to
 * `plugin` and the selection to a list, may ask the user, calls the plugin and hands its result to
 * the context. These steps share global names in one main module, so results left by an earlier
 * run are cleared before new ones are read. Contexts must be registered before the first run.
 */
#include "plugin/pack/MenuPlugin.h"

#include "config/InternalConfigManager.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/PluginFile.h"
#include "plugin/pack/UserPermissions.h"
#include "python/Module.h"
#include "util/Assert.h"
#include "util/PythonModules.h"

#include <QCheckBox>
#include <QSettings>

namespace plugin::pack {

namespace {

const QString kMenuPluginSource = QStringLiteral("vornui/src/L3/plugin/pack/menuPlugin");

MenuPlugin::ContextMap& contextRegistry()
{
    static MenuPlugin::ContextMap contexts;
    return contexts;
}

python::Module mainModule()
{
    return util::mainPythonModule();
}

bool runStatement(const python::Module& module, const QString& statement)
{
    return module.exec(statement, QStringLiteral("<menu plugin>"));
}

// Contexts without a branch of their own, the host list among them, get the worker states. Entries
// of the running instance list have one possible status, so nothing needs asking.
QStringList selectionStatuses(const QString& context)
{
    if (context == JOB_CONTEXT)
        return PluginManager::selectedJobStatuses();
    if (context == INSTANCE_CONTEXT)
        return PluginManager::selectedInstanceStatuses();
    if (context == RUNNING_INSTANCE_CONTEXT)
        return {QStringLiteral("running")};
    if (context == FRAME_CONTEXT)
        return PluginManager::selectedFrameStatuses();
    return PluginManager::selectedWorkerStates();
}

} // namespace

MenuPlugin::MenuPlugin(const QString& path, const QString& nameFilter, QObject* parent)
    : IPlugin(path, parent)
{
    setType(MENU_PLUGIN_TYPE);
    if (!path.isEmpty())
        load(nameFilter);
}

// The copy goes without load, so the file is not run again; the copied key leads both plugins to
// the same object in vornui.plugins.
MenuPlugin::MenuPlugin(const MenuPlugin& other)
    : IPlugin(other.path(), other.parent())
    , m_pluginKey(other.m_pluginKey)
    , m_permission(other.m_permission)
    , m_statuses(other.m_statuses)
    , m_special(other.m_special)
    , m_sortOrder(other.m_sortOrder)
    , m_hidden(other.m_hidden)
{
    copyFieldsFrom(other);
}

void MenuPlugin::load(const QString& nameFilter)
{
    const python::Module module = mainModule();
    const PluginFile file(module, path(), kMenuPluginSource);
    if (!file.isLoaded())
        return;
    const QString pluginName = file.attribute("name").toString();
    setName(pluginName);
    // A plugin the filter rejects keeps its name but is not made valid, and its object is not
    // stored under vornui.plugins.
    if (!nameFilter.isEmpty() && nameFilter != pluginName)
        return;
    setText(pluginName);
    setType(file.attribute("type").toString());
    // The key is built from the type the file gives, so the type has to be set first. Two files
    // with the same type and name share a key, and the one loaded later replaces the other's
    // object.
    m_pluginKey = PluginFile::key(type(), pluginName);
    // The key keeps letters beyond ASCII; as a string it names the attribute whatever it holds.
    runStatement(
        module,
        QStringLiteral("setattr(vornui.plugins, %1, plugin)").arg(python::literal(m_pluginKey)));

    setContext(file.attribute("context").toString());
    m_permission = file.attribute("permission").toString();
    m_statuses = file.attribute("statuses").toStringList();
    m_special = file.attribute("special").toString();
    m_hidden = file.attribute("hidden").toBool();
    m_sortOrder = file.attribute("sort_order").toInt();
    const QString pluginGroup = file.attribute("group").toString();
    if (!pluginGroup.isEmpty())
        setGroup(pluginGroup);
    setValid(true);
    // The enabled state depends on the context, statuses and permission read above, so it is
    // worked out last.
    updateEnabled();
}

void MenuPlugin::registerContext(const QString& name,
                                 const std::shared_ptr<IMenuPluginContext>& context)
{
    contextRegistry().insert(name, context);
}

const MenuPlugin::ContextMap& MenuPlugin::contexts()
{
    return contextRegistry();
}

QString MenuPlugin::dontAskKey(const QString& pluginKey)
{
    return QStringLiteral("showDialog/%1").arg(pluginKey);
}

bool MenuPlugin::mayAsk() const
{
    const auto settings = config::InternalConfigManager::settings();
    const QString key = dontAskKey(m_pluginKey);
    return !settings->contains(key) || settings->value(key).toBool();
}

// Returns Python source text, `True` or `False`, which run places in its call as user_response.
// With no askUser method, a stopped question or an empty text, the answer is `True` without a
// dialog.
QString MenuPlugin::askUser(const IMenuPluginContext& context)
{
    const python::Module module = mainModule();
    runStatement(module,
                 QStringLiteral("canAskDetails = False\n"
                                "if hasattr(plugin, 'askUser') and callable(plugin.askUser):\n"
                                "    canAskDetails = True"));
    if (!module.boolean(QStringLiteral("canAskDetails")) || !mayAsk())
        return QStringLiteral("True");

    // If askUser raises, this keeps the details of an earlier question from being shown in its
    // place.
    PluginFile::forget(module, {QStringLiteral("askDetails")});
    runStatement(module, QStringLiteral("askDetails = plugin.askUser(%1 = %2)")
                             .arg(context.itemListName(), context.uiListName()));
    const QVariantMap details = module.map(QStringLiteral("askDetails"));
    const QString text = details.value(QStringLiteral("text")).toString();
    if (text.isEmpty())
        return QStringLiteral("True");

    QMessageBox box;
    box.setWindowTitle(details.value(QStringLiteral("title")).toString());
    // Plugin texts may name jobs and hosts: shown as written, never as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(details.value(QStringLiteral("info_text")).toString());
    box.setDetailedText(details.value(QStringLiteral("detailed_text")).toString());
    box.setStandardButtons(
        buttonsFromNames(details.value(QStringLiteral("buttons")).toStringList()));
    box.setIcon(QMessageBox::Question);
    auto* dontAsk = new QCheckBox(tr("Don't show this message again"), &box);
    box.setCheckBox(dontAsk);
    const QString key = dontAskKey(m_pluginKey);
    // The choice is saved as soon as the box is ticked, not when the dialog closes: ticking stores
    // false, which mayAsk reads as do not ask, and unticking stores true again.
    connect(dontAsk, &QCheckBox::stateChanged, &box, [key](int state) {
        config::InternalConfigManager::settings()->setValue(key, state != Qt::Checked);
    });
    box.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::No ? QStringLiteral("False")
                                                                      : QStringLiteral("True");
}

void MenuPlugin::run(const QVariant& selection)
{
    const ContextMap& registry = contextRegistry();
    exception::assertCondition(registry.contains(context()), kMenuPluginSource, __LINE__,
                               QStringLiteral("Context '%1' does not exist (%2)")
                                   .arg(context(), QStringList(registry.keys()).join(", ")));
    const std::shared_ptr<IMenuPluginContext> pluginContext = registry.value(context());
    // Binding comes first because both askUser and the call below use `plugin` and the list it
    // sets.
    pluginContext->bindSelection(selection, m_pluginKey);

    const QString response = askUser(*pluginContext);

    const python::Module module = mainModule();
    runStatement(module, QStringLiteral("if hasattr(PythonQt.tsm, 'VornUI'):\n"
                                        "    plugin.vornui2 = PythonQt.tsm.VornUI()"));
    PluginFile::forget(module, {QStringLiteral("job_ids")});
    QVariantMap result;
    // For the job context this reads `job_ids = plugin.run(jobs = uiJobs, user_response = True)`.
    // The plugin is called after a No as well and has to act on user_response itself. If the call
    // fails, the result stays empty, yet the context is still told.
    if (runStatement(
            module, QStringLiteral("job_ids = plugin.run(%1 = %2, user_response = %3)")
                        .arg(pluginContext->itemListName(), pluginContext->uiListName(), response)))
        result = module.map(QStringLiteral("job_ids"));
    // Inserted last, so the real selection replaces an entry of the same name from the plugin.
    result.insert(QStringLiteral("input.userData"), selection);
    pluginContext->handleResult(result);
}

void MenuPlugin::evaluateEnabled()
{
    evaluateEnabledFor(selectionStatuses(context()), PluginManager::selectedJobOwners());
}

void MenuPlugin::evaluateEnabledFor(const QStringList& statuses, const QStringList& owners)
{
    bool on = true;
    if (config::InternalConfigManager::useCentralizedPreferences())
        on = PluginManager::isEnabled(MENU_PLUGIN_TYPE, context(), name());
    // One status outside the plugin's list is enough to disable it: with `running` accepted, a
    // selection of `running` and `pending` gives false. A plugin without statuses skips this
    // check, and an empty selection passes it.
    if (on && !m_statuses.isEmpty()) {
        for (const QString& status : statuses)
            on = on && m_statuses.contains(status);
    }

    const QString user = util::currentUserName();
    // An empty owner list must not count as owning the selection, which the loop alone would
    // conclude.
    bool ownsAll = !owners.isEmpty();
    for (const QString& owner : owners)
        ownsAll = ownsAll && owner == user;

    bool hasPermission = true;
    if (on && !m_permission.isEmpty())
        hasPermission =
            UserPermissions::permissionsOf(user, UserPermissions::users()).contains(m_permission);
    // Owning the selected jobs stands in for a missing permission, in the job list only; it does
    // not override the central preferences or the statuses.
    setEnabled(on && (hasPermission || (context() == JOB_CONTEXT && ownsAll)));
}

QMessageBox::StandardButtons buttonsFromNames(const QStringList& names)
{
    static const QMap<QString, QMessageBox::StandardButton> buttons{
        {QStringLiteral("ok"), QMessageBox::Ok},
        {QStringLiteral("cancel"), QMessageBox::Cancel},
        {QStringLiteral("save"), QMessageBox::Save},
        {QStringLiteral("discard"), QMessageBox::Discard},
        {QStringLiteral("yes"), QMessageBox::Yes},
        {QStringLiteral("no"), QMessageBox::No},
        {QStringLiteral("abort"), QMessageBox::Abort},
        {QStringLiteral("close"), QMessageBox::Close}};
    QMessageBox::StandardButtons flags;
    // NoButton is zero, so an unknown name leaves the flags unchanged: `Yes` and `foo` give just
    // the Yes button.
    for (const QString& name : names)
        flags |= buttons.value(name.toLower(), QMessageBox::NoButton);
    return flags;
}

} // namespace plugin::pack
