/*
 * Binds an editor to an argument or a preference, follows the read-only state of that target, and
 * builds the right-click menu that saves, clears or resets its value. The menu's actions look up
 * the target when they run, and the argument goes first if both are set. Whether right clicks are
 * caught is decided once per run, in the constructor, while the entries are chosen afresh for each
 * menu from the current administrator and read-only state.
 */
#include "ui/widget/Widget.h"

#include "plugin/Argument.h"
#include "ui/util/ModalDialogs.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/SynchedConfig.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>

#include <optional>

namespace ui::widget {

namespace {

const QString CENTRALIZED_CONFIG = QStringLiteral("CentralizedConfig");
const QString SYNCHED_CONFIG = QStringLiteral("SynchedConfig");

// The key is looked for first because the result of get() is used at once; without the key the
// answer is no.
bool isAdministrator()
{
    return config::ConfigManager::contains(VORN_IS_ADMIN) &&
           config::ConfigManager::get(VORN_IS_ADMIN)->value().toBool();
}

// Read when the first editor of the run is made; every later one keeps that answer.
bool administratorAtFirstEditor()
{
    // A static local is set on the first call only, so a later change of the setting does not
    // reach this answer. contextMenu() calls isAdministrator() directly and does see it.
    static const bool answer = isAdministrator();
    return answer;
}

// The central kinds a level menu acts on; null for any other kind.
template<typename Kind> Kind* centralKind(const std::shared_ptr<config::IConfig>& config)
{
    return qobject_cast<Kind*>(config.get());
}

// True only for a locked preference of the given kind that holds a user value. A null config or
// another kind makes the cast null, which ends the test before the config is read.
template<typename Kind> bool hasMandatedUserValue(const std::shared_ptr<config::IConfig>& config)
{
    Kind* kind = centralKind<Kind>(config);
    return kind && config->isReadOnly() && kind->hasUserValue();
}

} // namespace

Widget::Widget(QWidget* parent)
    : QWidget(parent)
    , m_menuTarget(this)
{
    if (!administratorAtFirstEditor())
        return;
    // The filter takes every right click, also on a disabled (mandated) editor, to which Qt sends
    // no menu request of its own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The editor filters its own events, so eventFilter() sees a click before the normal handling
    // does.
    installEventFilter(this);
}

Widget::~Widget()
{
    m_menuTarget = nullptr;
    // The argument or preference outlives this editor; its signals must not reach it any more.
    for (const QMetaObject::Connection& connection : qAsConst(m_argumentConnections))
        QObject::disconnect(connection);
    for (const QMetaObject::Connection& connection : qAsConst(m_configConnections))
        QObject::disconnect(connection);
}

bool Widget::offersDefaultsMenu()
{
    return administratorAtFirstEditor();
}

void Widget::setArgument(const std::shared_ptr<plugin::Argument>& argument)
{
    if (!argument)
        return;
    m_argument = argument;
    argument->updateEnabled();
    plugin::Argument* bound = argument.get();
    // Captures the plain pointer: a shared one, stored in a connection of the argument itself,
    // would keep the argument alive for as long as that connection lasts.
    m_argumentConnections.append(QObject::connect(bound, &plugin::Argument::readOnlySet, bound,
                                                  [bound] { bound->updateEnabled(); }));
}

void Widget::setConfig(const std::shared_ptr<config::IConfig>& config)
{
    if (!config)
        return;
    m_config = config;
    // The parent is switched too, so whatever else stands in it is locked along with the editor.
    const auto follow = [this](bool readOnly) {
        setEnabled(!readOnly);
        if (QWidget* parent = parentWidget())
            parent->setEnabled(!readOnly);
    };
    // Called once by hand, as the signal tells only of later changes.
    follow(config->isReadOnly());
    // The config is the context object here, so Qt would not end this connection when the editor
    // goes. The destructor has to, because the function captures this.
    m_configConnections.append(
        QObject::connect(config.get(), &config::IConfig::readOnlySet, config.get(), follow));
}

void Widget::setUpEditorRow(QWidget* editor, const QSize& spacer)
{
    // A name given earlier is kept; otherwise the class name without its namespaces is used, so
    // ui::widget::TextWidget becomes TextWidget.
    if (objectName().isEmpty())
        setObjectName(
            QString::fromLatin1(metaObject()->className()).section(QLatin1String("::"), -1));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    if (!spacer.isEmpty())
        layout->addItem(new QSpacerItem(spacer.width(), spacer.height(), QSizePolicy::Expanding,
                                        QSizePolicy::Minimum));
    editor->setContextMenuPolicy(Qt::NoContextMenu);
}

bool Widget::eventFilter(QObject* object, QEvent* event)
{
    if (object == this && event->type() == QEvent::ContextMenu) {
        showContextMenu(static_cast<QContextMenuEvent*>(event)->pos());
        // Returning true stops the event here, so the click is not handled a second time further
        // on.
        return true;
    }
    return QWidget::eventFilter(object, event);
}

// Returns null when nothing is bound, and also when a preference of any other kind than the two
// central ones is set, even beside an argument.
std::unique_ptr<QMenu> Widget::contextMenu()
{
    const std::shared_ptr<plugin::Argument> argument = m_argument.lock();
    if (!argument && !m_config)
        return nullptr;
    if (m_config && m_config->configType() != CENTRALIZED_CONFIG &&
        m_config->configType() != SYNCHED_CONFIG)
        return nullptr;

    // Owned here alone: an action may rebuild the form and take this editor with it.
    auto menu = std::make_unique<QMenu>(tr("Context menu"));
    // Without centralized preferences the list stays empty, which leads to the single "Save as
    // default" entry below.
    const QStringList levels = config::InternalConfigManager::useCentralizedPreferences()
                                   ? preference::PreferenceManager::levels().keys()
                                   : QStringList();
    const bool administrator = isAdministrator();
    const bool argumentReadOnly = argument && argument->isReadOnly();
    // One locked target is enough to lock the menu, whichever of the two it is.
    const bool readOnly = argumentReadOnly || (m_config && m_config->isReadOnly());

    if (!readOnly) {
        // The count includes the levels skipped below: one Factory level and one other make two,
        // so the submenu appears with a single level in it.
        if (administrator && levels.size() > 1) {
            QMenu* save = menu->addMenu(QStringLiteral("Save default"));
            for (const QString& level : levels) {
                if (level.startsWith(QLatin1String("Factory")))
                    continue;
                QMenu* levelMenu = save->addMenu(level);
                levelMenu->addAction(QStringLiteral("Overridable"), this,
                                     [this, level] { saveDefaults(level, false); });
                levelMenu->addAction(QStringLiteral("Mandated"), this,
                                     [this, level] { saveDefaults(level, true); });
            }
        } else {
            menu->addAction(QStringLiteral("Save as default"), this, &Widget::saveDefault);
        }
    }
    // A locked argument is enough for this entry, but a locked preference must also hold a user
    // value, since that is what clearDefault() removes.
    if (administrator && readOnly &&
        (argumentReadOnly || hasMandatedUserValue<config::pack::CentralizedConfig>(m_config) ||
         hasMandatedUserValue<config::pack::SynchedConfig>(m_config))) {
        menu->addAction(QStringLiteral("Clear mandated default"), this, &Widget::clearDefault);
    }
    if (!readOnly)
        menu->addAction(QStringLiteral("Reset"), this, &Widget::reset);
    return menu;
}

void Widget::showContextMenu(const QPoint& position)
{
    // Pending events may delete this editor, and the guarded pointer then turns null. The menu is
    // a local, so it outlives the editor if an action destroys it; no member may be touched after
    // exec().
    const QPointer<Widget> self(this);
    std::unique_ptr<QMenu> menu = contextMenu();
    if (!menu || !m_menuTarget)
        return;
    const QPoint global = m_menuTarget->mapToGlobal(position);
    QCoreApplication::processEvents();
    if (!self)
        return;
    menu->exec(global);
    // The menu goes before the remaining events are handled, so none of them meets it.
    menu.reset();
    QCoreApplication::processEvents();
}

void Widget::saveDefault()
{
    const std::shared_ptr<plugin::Argument> argument = m_argument.lock();
    if (argument && !argument->saveDefault(LEVEL_USER_DEFAULTS, false)) {
        util::warning(
            this, QStringLiteral("Save default"),
            QStringLiteral("The default of '%1' could not be saved.").arg(argument->name()));
    }
}

void Widget::saveDefaults(const QString& level, bool mandate)
{
    if (const std::shared_ptr<plugin::Argument> argument = m_argument.lock()) {
        // The lock is switched before the save, so the former state is noted here and put back if
        // the save fails.
        const bool wasReadOnly = argument->isReadOnly();
        argument->setReadOnly(mandate);
        if (!argument->saveDefault(level, mandate)) {
            argument->setReadOnly(wasReadOnly);
            util::warning(this, QStringLiteral("Save default"),
                          QStringLiteral("The default of '%1' could not be saved in %2.")
                              .arg(argument->name(), level));
        }
    } else if (auto* central = centralKind<config::pack::CentralizedConfig>(m_config)) {
        m_config->setReadOnly(mandate);
        central->setMandate(level, mandate);
    } else if (auto* synched = centralKind<config::pack::SynchedConfig>(m_config)) {
        m_config->setReadOnly(mandate);
        synched->setMandate(level, mandate);
    }
}

// Unlocks the target first, then removes its default. If that fails, the argument is locked again
// whatever its state was before, unlike in saveDefaults(), which restores the noted state.
void Widget::clearDefault()
{
    if (const std::shared_ptr<plugin::Argument> argument = m_argument.lock()) {
        argument->setReadOnly(false);
        if (!argument->clearDefault()) {
            argument->setReadOnly(true);
            util::warning(this, QStringLiteral("Clear mandated default"),
                          QStringLiteral("The mandated default of '%1' could not be cleared.")
                              .arg(argument->name()));
        }
    } else if (auto* central = centralKind<config::pack::CentralizedConfig>(m_config)) {
        m_config->setReadOnly(false);
        central->removeUserValue();
    } else if (auto* synched = centralKind<config::pack::SynchedConfig>(m_config)) {
        m_config->setReadOnly(false);
        synched->removeUserValue();
    }
}

void Widget::reset()
{
    // Locking the weak pointer keeps the argument alive for the call; one that is already gone
    // makes this do nothing.
    if (const std::shared_ptr<plugin::Argument> argument = m_argument.lock())
        argument->resetToDefault();
}

} // namespace ui::widget
