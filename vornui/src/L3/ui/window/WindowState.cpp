/*
 * Saves and restores a main window's geometry, dock arrangement, theme and tree headers, and
 * offers the same kind of state as named layouts. A layout travels as one block: saveLayoutState
 * packs the window state and the fixed trees' headers, and restoreLayoutState unpacks them in that
 * order. The window's own settings take another route, one key per item, through
 * saveWindowSettings and restoreWindowSettings. Switching layouts and restoring settings both run
 * applyViewPrivileges, since restored Qt state can bring back docks the user may not view. List
 * docks are reached through callbacks, which must be set before a restore.
 */
#include "ui/window/WindowState.h"

#include "ui_VornUIMainWindow.h"

#include "VnRequests.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"
#include "preference/PreferenceManager.h"
#include "supervisor/record/ListTable.h"
#include "ui/ApplicationLook.h"
#include "ui/LayoutManager.h"
#include "ui/SettingsView.h"
#include "ui/ThemeManager.h"
#include "ui/dialog/SmallDialogs.h"
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/PlainMessageBox.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/ApplyFunction.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Desktop.h"
#include "util/PythonModules.h"
#include "util/SupervisorInformation.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDataStream>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace ui::window {

namespace {

// These strings are the stored format: renaming one makes the value saved under the old key
// unreachable.
const QString STATE_GEOMETRY = QStringLiteral("STATE_GEOMETRY");
const QString STATE_WINDOW = QStringLiteral("STATE_WINDOW");
const QString STATE_THEME_KEY = QStringLiteral("STATE_THEME");
const QString CUSTOM_DOCK_GEOMETRIES = QStringLiteral("CUSTOM_DOCK_GEOMETRIES");
const QString DOCK_TYPE = QStringLiteral("Type");
const QString DOCK_LEVEL_STATE = QStringLiteral("LevelState");
const QString DEFAULT_LAYOUT = QStringLiteral("Artist");
const QString DEFAULT_THEME = QStringLiteral("Blue");
const QString REMOVE_LAYOUTS_KEY = QStringLiteral("showDialog/VORNUI_REMOVE_LAYOUTS");
const QString VORNUI_DOCUMENTATION_KEY = QStringLiteral("VORNUI_DOCUMENTATION_URL");
const QString VORN_DOCUMENTATION_KEY = QStringLiteral("VORN_DOCUMENTATION_URL");
const QString VORNUI_DOCUMENTATION_DEFAULT = QStringLiteral("https://docs.vorn.example/vornui/");
const QString VORN_DOCUMENTATION_DEFAULT = QStringLiteral("https://docs.vorn.example/");
// Qt refuses a saved window state whose version differs from the one passed to restoreState, so
// raising this number invalidates stored arrangements and layouts alike.
constexpr int STATE_VERSION = 0;

// Accepts null and may return null, so callers test the result. A list dock names its own tree;
// for another widget the search goes through all its descendants.
QTreeView* firstTree(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(widget))
        return dock->treeView();
    return widget->findChild<QTreeView*>();
}

// One check serves both restoring additional docks and hiding the main ones. The user name is read
// at each call, not kept.
bool mayView(const QString& privilege)
{
    return SecurityManager::hasPrivilege(privilege, QStringLiteral("Basic"),
                                         ::util::currentUserName());
}

} // namespace

// The window becomes the QObject parent and deletes this object with itself. The form is only
// borrowed and must stay alive as long as this object is used.
WindowState::WindowState(QMainWindow* window, Ui::VornUIMainWindow* form)
    : QObject(window)
    , m_window(window)
    , m_form(form)
{
}

// Functions are kept instead of pointers, so each use asks for the docks that exist at that
// moment, including additional ones created or removed later.
void WindowState::setListDocks(std::function<widget::CustomModelViewDock*(bool jobs)> mainDock,
                               std::function<ListDocks()> additionalDocks)
{
    m_mainDock = std::move(mainDock);
    m_additionalDocks = std::move(additionalDocks);
}

// Without a creator, restoreWindowSettings skips the stored additional docks and still restores
// the rest.
void WindowState::setAdditionalDockCreator(AdditionalDockCreator creator)
{
    m_additionalDockCreator = std::move(creator);
}

widget::CustomModelViewDock* WindowState::mainDock(bool jobs) const
{
    // Calling an empty std::function throws, so an unset callback is answered with null here.
    return m_mainDock ? m_mainDock(jobs) : nullptr;
}

// The order is part of the layout format, because restoreLayoutState matches headers by position.
// A missing tree stays in the list as null so that the later ones keep their places. The names
// also form the settings keys, so they must not change either.
QList<QPair<QString, QTreeView*>> WindowState::fixedTrees() const
{
    return {{QStringLiteral("jobs"), firstTree(mainDock(true))},
            {QStringLiteral("frames"), m_form->framesTree},
            {QStringLiteral("instances"), m_form->instancesTree},
            {QStringLiteral("workers"), firstTree(mainDock(false))},
            {QStringLiteral("running_instances"), firstTree(m_form->runningInstancesDock)}};
}

QString WindowState::treeStateKey(const QString& name, bool additionalDock)
{
    // Additional list docks are named by users; their own prefix keeps a dock called "jobs"
    // from overwriting the fixed job tree's header.
    const QString pattern =
        additionalDock ? QStringLiteral("STATE_CUSTOM_%1_TREE") : QStringLiteral("STATE_%1_TREE");
    // "jobs" gives STATE_JOBS_TREE for the fixed tree and STATE_CUSTOM_JOBS_TREE for an additional
    // dock of that name.
    return pattern.arg(name.toUpper());
}

QByteArray WindowState::saveLayoutState() const
{
    util::WaitCursorGuard wait;
    // The window state comes first, followed by one block per fixed tree. With five trees there
    // are six blocks, and a tree that is missing or has no columns still contributes an empty one
    // to hold its position.
    QList<QByteArray> blocks{m_window->saveState(STATE_VERSION)};
    // A tree without columns has nothing to remember; its header keeps its own defaults.
    for (const auto& tree : fixedTrees())
        blocks.append(tree.second && tree.second->header()->count() > 0
                          ? tree.second->header()->saveState()
                          : QByteArray(""));
    QByteArray bytes;
    // QDataStream writes a list as a 32-bit count followed by its elements, which is the form
    // restoreLayoutState reads by hand.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << blocks;
    return bytes;
}

// Returns Qt's raw bytes; the copy kept in the settings is base64 encoded instead, so the two are
// not interchangeable.
QByteArray WindowState::saveGeometry() const
{
    return m_window->saveGeometry();
}

void WindowState::restoreLayoutState(const QByteArray& state)
{
    util::WaitCursorGuard wait;
    // The block comes from a file or the database: its count is checked against its size
    // before anything is allocated (each block takes at least its 4-byte length).
    QDataStream stream(state);
    quint32 count = 0;
    stream >> count;
    // For example, six empty blocks take 4 + 6 * 4 = 28 bytes, and 28 / 4 = 7 admits a count of 6.
    // A damaged 28-byte state claiming 1000 blocks is refused. The zero check also guarantees that
    // takeFirst below has something to take.
    if (stream.status() != QDataStream::Ok || count == 0 || count > quint32(state.size() / 4))
        return;
    // All blocks are read before the first is applied, so a truncated state leaves the window as
    // it was instead of half restored.
    QList<QByteArray> blocks;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray block;
        stream >> block;
        if (stream.status() != QDataStream::Ok)
            return;
        blocks.append(block);
    }
    // Taking the window block out shifts the rest down by one, so index 0 of the remaining blocks
    // now belongs to "jobs", the first of the fixed trees.
    m_window->restoreState(blocks.takeFirst(), STATE_VERSION);
    const auto trees = fixedTrees();
    // The shorter list sets the limit: a state with fewer headers restores the first trees and
    // leaves the others alone, and surplus blocks are ignored. An empty block keeps the header as
    // it is.
    for (int i = 0; i < trees.size() && i < blocks.size(); ++i) {
        if (trees.at(i).second && !blocks.at(i).isEmpty())
            trees.at(i).second->header()->restoreState(blocks.at(i));
    }
}

void WindowState::applyDefaultLayout()
{
    // Centring comes second so that the default geometry has the last word over whatever the
    // layout did to the window.
    switchLayout(BUILT_IN_LAYOUT_CONTEXT, DEFAULT_LAYOUT);
    centreOnScreen(m_window);
}

// The order matters: additional docks are created first, then the window arrangement is restored,
// then the fixed headers. Qt can place only docks that already exist, and headers restored before
// a fallback to the default layout would be overwritten by it.
void WindowState::restoreWindowSettings()
{
    util::WaitCursorGuard wait;
    // In this mode nothing is read and stateRestored() stays false; saveWindowSettings returns
    // early under the same condition, so stored settings survive the session untouched.
    if (config::InternalConfigManager::isNoStateSet()) {
        applyDefaultLayout();
        return;
    }
    const auto settings = config::InternalConfigManager::settings();
    const QVariantMap docks = settings->value(CUSTOM_DOCK_GEOMETRIES).toMap();
    for (auto entry = docks.cbegin(); entry != docks.cend(); ++entry) {
        const QVariantMap dock = entry.value().toMap();
        const QString kind = dock.value(DOCK_TYPE).toString();
        // The map key is the dock's name, which becomes its object name and part of its header
        // key, so an entry without one cannot be restored.
        if (entry.key().isEmpty() || !m_additionalDockCreator)
            continue;
        // Any kind other than the job kind, an absent one included, is checked against the worker
        // privilege. The check comes before creation, so a forbidden dock is never built.
        if (!mayView(kind == type::list::kJobKindName ? QStringLiteral("VORNUI_VIEW_JOB_LIST")
                                                      : QStringLiteral("VORNUI_VIEW_WORKER_LIST")))
            continue;
        auto* created =
            qobject_cast<widget::CustomModelViewDock*>(m_additionalDockCreator(kind, entry.key()));
        // The creator may return null or another sort of dock; neither has levels or a list tree
        // to restore.
        if (!created)
            continue;
        // The dock starts out docked; the window state restored below can still float it if it was
        // stored that way.
        created->setFloating(false);
        if (dock.contains(DOCK_LEVEL_STATE))
            created->setLevels(dock.value(DOCK_LEVEL_STATE).toStringList());
        // QMainWindow::restoreState finds docks by object name, so the name has to be set before
        // the arrangement is restored further down.
        created->setObjectName(entry.key());
        if (QTreeView* tree = created->treeView()) {
            const QString key = treeStateKey(entry.key(), true);
            if (settings->contains(key))
                tree->header()->restoreState(settings->value(key).toByteArray());
        }
    }
    // The presence of a stored geometry decides whether this is a first start: without it the
    // window gets the default layout, centred.
    if (settings->contains(STATE_GEOMETRY)) {
        m_window->restoreGeometry(
            QByteArray::fromBase64(settings->value(STATE_GEOMETRY).toByteArray()));
        const QByteArray state =
            QByteArray::fromBase64(settings->value(STATE_WINDOW).toByteArray());
        // A stored arrangement Qt cannot read (another version of the docks) gives way to the
        // default layout; a missing one leaves the docks as they are.
        if (!m_window->restoreState(state, STATE_VERSION) && !state.isEmpty())
            switchLayout(BUILT_IN_LAYOUT_CONTEXT, DEFAULT_LAYOUT);
        // The restored arrangement carries each dock's visibility, so the privileges are applied
        // after it; switchLayout does the same on its own path.
        applyViewPrivileges();
    } else {
        applyDefaultLayout();
    }
    // Coming last, the stored headers win over column widths set by switchLayout when the default
    // layout had to step in. Trees without a stored key keep what they have.
    for (const auto& tree : fixedTrees()) {
        const QString key = treeStateKey(tree.first, false);
        if (tree.second && settings->contains(key))
            tree.second->header()->restoreState(settings->value(key).toByteArray());
    }
    // Set after everything has been restored, so that an early return cannot let default values
    // pass for the user's own state.
    m_stateRestored = true;
}

void WindowState::saveWindowSettings()
{
    if (config::InternalConfigManager::isNoStateSet())
        return;
    util::WaitCursorGuard wait;
    const auto settings = config::InternalConfigManager::settings();
    // Base64 on writing matches the decoding in restoreWindowSettings; header states are stored as
    // plain byte arrays on both sides.
    settings->setValue(STATE_GEOMETRY, m_window->saveGeometry().toBase64());
    settings->setValue(STATE_WINDOW, m_window->saveState(STATE_VERSION).toBase64());
    // The name is empty until a theme has been applied or picked, and writing it then would wipe
    // the stored choice.
    if (!m_themeName.isEmpty())
        settings->setValue(STATE_THEME_KEY, m_themeName);
    QVariantMap docks;
    // Only the docks still listed: one removed a moment ago may not be deleted yet.
    const ListDocks additional = m_additionalDocks ? m_additionalDocks() : ListDocks();
    for (auto entry = additional.cbegin(); entry != additional.cend(); ++entry) {
        widget::CustomModelViewDock* dock = entry.value();
        // The map holds QPointers, so a dock that has been deleted reads as null here.
        if (!dock)
            continue;
        dock->setObjectName(entry.key());
        docks.insert(entry.key(), QVariantMap{{DOCK_TYPE, dock->kind()},
                                              {DOCK_LEVEL_STATE, dock->currentLevels()}});
        if (QTreeView* tree = dock->treeView())
            settings->setValue(treeStateKey(entry.key(), true), tree->header()->saveState());
    }
    // The whole map is replaced, even by an empty one, so a dock the user has removed does not
    // return at the next start.
    settings->setValue(CUSTOM_DOCK_GEOMETRIES, docks);
    for (const auto& tree : fixedTrees()) {
        if (tree.second)
            settings->setValue(treeStateKey(tree.first, false), tree.second->header()->saveState());
    }
    // Writes the values out now, because the program may be ending and no later moment can be
    // relied on.
    settings->sync();
}

// An empty result means success, so callers show whatever text comes back. A failed write is
// worded differently from an invalid name, because the layout still works for this session.
QString WindowState::saveLayoutUnderName(const QString& name)
{
    switch (LayoutManager::saveLayout(this, name)) {
    case LayoutManager::SaveResult::Saved:
        return QString();
    case LayoutManager::SaveResult::InvalidName:
        return tr("A layout name cannot contain '/' or '\\' and cannot be '.' or '..'.");
    case LayoutManager::SaveResult::NotWritten:
        break;
    }
    // Both values go into one arg call, which substitutes them in a single pass: a layout named
    // "Night%2" keeps its "%2" instead of having the location inserted there.
    return tr("The layout '%1' could not be stored in %2; it can be used until the program "
              "ends.")
        .arg(name, config::InternalConfigManager::useCentralizedPreferences()
                       ? tr("the preference database")
                       : QDir::toNativeSeparators(LayoutManager::layoutsFolder()));
}

void WindowState::saveCurrentLayout()
{
    // Cancelling gives an empty string just as an empty entry does, and neither saves anything.
    // The wait cursor starts after the dialog so that it does not cover the typing.
    const QString name =
        QInputDialog::getText(m_window, tr("Layout Name"), tr("Please enter a name for the layout"),
                              QLineEdit::Normal, QString());
    util::WaitCursorGuard wait;
    if (!name.isEmpty()) {
        // An existing layout of that name is replaced.
        const QString problem = saveLayoutUnderName(name);
        if (!problem.isEmpty())
            ui::util::showPlainMessage(QMessageBox::Warning, m_window, tr("Save Layout"), problem);
    }
    buildLayoutsMenu();
}

void WindowState::buildLayoutsMenu()
{
    util::WaitCursorGuard wait;
    QMenu* menu = m_form->menuLayout;
    // Rebuilding from nothing lets this run after each save or removal without doubling entries;
    // the actions the menu owns go away together with their connections.
    menu->clear();
    for (const QString& context : {BUILT_IN_LAYOUT_CONTEXT, USER_LAYOUT_CONTEXT}) {
        menu->addSection(QStringLiteral("%1 Layouts").arg(context));
        for (const QString& name : LayoutManager::layoutNames(context)) {
            // The context and name are captured by value, because the loop variables are gone by
            // the time the entry is clicked.
            connect(menu->addAction(name), &QAction::triggered, this,
                    [this, context, name] { switchLayout(context, name); });
        }
    }
    menu->addSection(QStringLiteral("Tools"));
    connect(menu->addAction(QStringLiteral("Save Layout")), &QAction::triggered, this,
            &WindowState::saveCurrentLayout);
    connect(menu->addAction(QStringLiteral("Remove Layout(s)")), &QAction::triggered, this,
            &WindowState::removeLayoutsDialog);
}

// Applies the layout, then the privileges, then the column widths. The widths come last because
// they are measured on the headers the layout leaves behind, so for the columns touched here the
// contents decide, not the stored width.
void WindowState::switchLayout(const QString& context, const QString& name)
{
    util::WaitCursorGuard wait;
    LayoutManager::applyLayout(this, context, name);
    applyViewPrivileges();
    for (bool jobs : {true, false}) {
        if (QTreeView* tree = firstTree(mainDock(jobs))) {
            tree->resizeColumnToContents(0);
            // The first column gets 10 pixels of air: contents that need 120 end up with 130.
            tree->setColumnWidth(0, tree->columnWidth(0) + 10);
        }
    }
    for (QTreeView* tree : {m_form->framesTree, m_form->instancesTree}) {
        // These trees can be without a model, and then there are no columns to fit.
        if (!tree->model())
            continue;
        for (int column = 0; column < tree->model()->columnCount(); ++column)
            tree->resizeColumnToContents(column);
    }
}

// Works in one direction: it hides docks and disables actions but never shows or enables them. It
// therefore has to run again after each restored arrangement, and a privilege gained later has no
// effect here.
void WindowState::applyViewPrivileges()
{
    if (!mayView(QStringLiteral("VORNUI_VIEW_JOB_LIST"))) {
        if (QWidget* dock = mainDock(true))
            dock->hide();
        m_form->addCustomJobView->setEnabled(false);
    }
    if (!mayView(QStringLiteral("VORNUI_VIEW_WORKER_LIST"))) {
        if (QWidget* dock = mainDock(false))
            dock->hide();
        m_form->addCustomWorkerView->setEnabled(false);
    }
    // The pipeline pane depends on centralized preferences. The pointer is tested because
    // setUpAdministrationPanes may have deleted the dock and cleared it.
    if (!config::InternalConfigManager::useCentralizedPreferences() && m_form->pipelineDock)
        m_form->pipelineDock->hide();
}

// Meant to run once per window: the pointers are used without a null test, and a deleted pane
// cannot be brought back.
void WindowState::setUpAdministrationPanes(bool isAdmin)
{
    QMenu* panels = m_form->menuPanels;
    if (isAdmin) {
        panels->addAction(m_form->administrationDock->toggleViewAction());
        if (config::InternalConfigManager::useCentralizedPreferences()) {
            panels->addAction(m_form->pipelineDock->toggleViewAction());
        } else {
            // Clearing the pointer after the delete matters, since applyViewPrivileges tests it
            // before hiding the dock.
            delete m_form->pipelineDock;
            m_form->pipelineDock = nullptr;
        }
        return;
    }
    delete m_form->administrationDock;
    m_form->administrationDock = nullptr;
    delete m_form->pipelineDock;
    m_form->pipelineDock = nullptr;
    delete m_form->menuAdministration;
    m_form->menuAdministration = nullptr;
}

// Two names "A" and "B" give "Remove layouts?" and "Removing layouts A, B"; a single name drops
// the plural s. The key is the same however many are named, so a remembered answer covers every
// later removal.
WindowState::Question WindowState::layoutRemovalQuestion(const QStringList& names)
{
    const QString plural = names.size() > 1 ? QStringLiteral("s") : QString();
    return {QStringLiteral("Remove layout%1?").arg(plural),
            QStringLiteral("Removing layout%1 %2").arg(plural, names.join(QStringLiteral(", "))),
            QStringLiteral("Are you sure?"), REMOVE_LAYOUTS_KEY};
}

// Deletes without asking; removeLayoutsDialog puts the question first.
void WindowState::removeLayouts(const QStringList& names)
{
    const QString user = ::util::currentUserName();
    for (const QString& name : names) {
        if (config::InternalConfigManager::useCentralizedPreferences()) {
            // Layouts in the database are stored per user, so the current user's name goes along
            // with the layout's.
            preference::PreferenceManager::removeLayout(user, name);
        } else if (LayoutManager::isSafeLayoutName(name)) {
            // Without the database the user's layouts are the folder's file pairs.
            const QString base = QStringLiteral("%1/%2").arg(LayoutManager::layoutsFolder(), name);
            // Each layout is a pair of files. A failed removal, such as a file that is already
            // gone, is ignored, and the other half is still tried.
            QFile::remove(base + QStringLiteral(".geo"));
            QFile::remove(base + QStringLiteral(".sta"));
        }
    }
    // The list of layouts is reloaded once after the whole batch and before the menu, which is
    // built from it.
    LayoutManager::reloadUserLayouts();
    buildLayoutsMenu();
}

void WindowState::removeLayoutsDialog()
{
    dialog::RemoveLayoutDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList names = dialog.selectedLayouts();
    if (names.isEmpty())
        return;
    const Question question = layoutRemovalQuestion(names);
    // The confirmed action is a callback, so the pointer is guarded in case this object is gone
    // when it runs. The names are copied for the same reason.
    QPointer<WindowState> state(this);
    ui::util::confirmWithDontAsk(question.title, question.text, question.informativeText,
                                 question.key, [state, names] {
                                     if (state)
                                         state->removeLayouts(names);
                                 });
}

// Each root is searched in its "themes" folder, the program's own first. Menu entries are added
// without clearing the menu, so a second call would list every theme twice.
void WindowState::loadThemes()
{
    QStringList roots{QCoreApplication::applicationDirPath() + QStringLiteral("/plugins")};
    if (config::ConfigManager::contains(ADDITIONAL_PLUGIN_PATHS))
        roots += config::ConfigManager::get(ADDITIONAL_PLUGIN_PATHS)->value().toStringList();
    const auto themes = ThemeManager::instance();
    for (const QString& root : roots) {
        const QString folder = root + QStringLiteral("/themes");
        QStringList names;
        QDirIterator files(folder, {QStringLiteral("*.qss")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            names.append(QFileInfo(files.next()).completeBaseName());
        // QDirIterator promises no order, so sorting gives the menu a stable one within each root.
        names.sort();
        for (const QString& name : names) {
            QString styleSheet;
            QFile file(QStringLiteral("%1/%2.qss").arg(folder, name));
            if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                QTextStream stream(&file);
                // Without this, QTextStream in Qt 5 decodes with the system's locale, and
                // non-ASCII characters in a style sheet would depend on the machine.
                stream.setCodec("UTF-8");
                styleSheet = stream.readAll();
            }
            themes->registerTheme(name, styleSheet);
            QAction* action = m_form->menuTheme->addAction(name);
            connect(action, &QAction::triggered, this, [this, name] {
                // The choice is remembered here and reaches the settings when saveWindowSettings
                // runs.
                m_themeName = name;
                ThemeManager::instance()->setTheme(name);
            });
        }
        // Lets pending events run between roots, so a slow plugin folder does not hold up the
        // interface for the entire scan.
        QCoreApplication::processEvents();
    }
}

void WindowState::applyThemeAndFont()
{
    // Themes have to be registered before one can be set by name.
    loadThemes();
    m_themeName =
        config::InternalConfigManager::settings()->value(STATE_THEME_KEY, DEFAULT_THEME).toString();
    ThemeManager::instance()->setTheme(m_themeName);
    QFont font = QApplication::font();
    // The family is fixed by the application and the size comes from the preferences; other
    // properties of the current font are kept.
    font.setFamily(applicationFontFamily());
    font.setPointSize(config::ConfigManager::get(UI_FONT_SIZE)->value().toInt());
    QApplication::setFont(font);
}

void WindowState::applyPanelTabPosition()
{
    const QString choice =
        config::ConfigManager::get(UI_PANEL_TAB_POSITION)->value().value<ChoiceValue>().second;
    static const QMap<QString, QTabWidget::TabPosition> positions{
        {QStringLiteral("Top"), QTabWidget::North},
        {QStringLiteral("Bottom"), QTabWidget::South},
        {QStringLiteral("Left"), QTabWidget::West},
        {QStringLiteral("Right"), QTabWidget::East}};
    // An empty choice counts as "Top"; a name outside the table falls through to vertical tabs.
    const auto position = positions.constFind(choice.isEmpty() ? QStringLiteral("Top") : choice);
    if (position == positions.cend()) {
        // VerticalTabs overrides the tab positions in Qt, so none is set here. The other dock
        // options are kept.
        m_window->setDockOptions(m_window->dockOptions() | QMainWindow::VerticalTabs);
        return;
    }
    m_window->setTabPosition(Qt::AllDockWidgetAreas, position.value());
    // This replaces the options as a whole, which also clears VerticalTabs left by an earlier
    // choice; with it set, the tab position above would have no effect.
    m_window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
}

void WindowState::centreOnScreen(QWidget* widget)
{
    // Needs a running QGuiApplication with a screen. The available geometry leaves out areas such
    // as a task bar.
    widget->setGeometry(defaultGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
}

QRect WindowState::defaultGeometry(const QRect& available)
{
    // Worked example for 1920 x 1080: the height is 864, the width is 1.7 * 864 = 1468.8 cut to
    // 1468, and the corner lands at (226, 108).
    const int height = int(0.8 * available.height());
    const int width = int(1.7 * height);
    return {(available.width() - width) / 2, (available.height() - height) / 2, width, height};
}

// Static, so setUp can hand it over as a plain function and also call it directly for the starting
// value.
void WindowState::applySupervisorTimeout(config::IConfig* preference)
{
    const double seconds = preference->value().toDouble();
    // Zero leaves the current timeouts alone, as does a key that is not registered in its area.
    if (seconds == 0.0 || !config::ConfigManager::areas()
                               .value(VORN_SUPERVISOR_TIMEOUT.area)
                               .contains(VORN_SUPERVISOR_TIMEOUT.key))
        return;
    // The preference is in seconds and both receivers take whole milliseconds: 2.5 becomes 2500.
    // They are set together so that client requests and scripting wait equally long.
    vn_set_client_timeout(int32_t(seconds * 1000));
    ::util::setScriptingTimeout(int32_t(seconds * 1000));
}

void WindowState::applyFontSize(config::IConfig* preference)
{
    const int size = preference->value().toInt();
    QFont font = QApplication::font();
    // Stops when nothing changed, which spares the repaint that a new application font causes, and
    // when the size is not positive, which Qt does not accept as a point size.
    if (!preference->isModified() || size == font.pointSize() || size <= 0)
        return;
    font.setPointSize(size);
    QApplication::setFont(font);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(size);
    // Both fonts are stored before the signal, so a receiver that reads them from there already
    // gets the new size.
    config::InternalConfigManager::setDefaultFont(font);
    config::InternalConfigManager::setFixedFont(fixed);
    emit fontSizeApplied(fixed, size);
}

void WindowState::applyPluginDirectoryPaths(config::IConfig* preference)
{
    QStringList paths = preference->value().toStringList();
    // The program's own folder is opened in any case, so a single extra path already makes the
    // label plural.
    m_form->openPluginDirectoryAction->setText(paths.isEmpty()
                                                   ? QStringLiteral("Open Plugin Directory...")
                                                   : QStringLiteral("Open Plugin Directories..."));
    for (QString& path : paths)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Stores the paths with forward slashes: "D:\farm\plugins" becomes "D:/farm/plugins". Running
    // this again on its own result changes nothing.
    preference->setValue(paths);
}

void WindowState::openPluginDirectories()
{
    ::util::openFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    if (!config::ConfigManager::contains(SUBMISSION_ADDITIONAL_PLUGIN_PATHS))
        return;
    for (const QString& path :
         config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)->value().toStringList()) {
        // A path may have been removed or never existed since it was entered; such entries are
        // passed over without a message.
        if (QFileInfo(path).isDir())
            ::util::openFolder(path);
    }
}

// A value in the settings wins over the built-in address, so a site can point to its own copy of
// the documentation. Being static, it can be called from lambdas that capture nothing.
QString WindowState::documentationAddress(bool vornUI)
{
    return config::InternalConfigManager::settings()
        ->value(vornUI ? VORNUI_DOCUMENTATION_KEY : VORN_DOCUMENTATION_KEY,
                vornUI ? VORNUI_DOCUMENTATION_DEFAULT : VORN_DOCUMENTATION_DEFAULT)
        .toString();
}

void WindowState::openSettings(const QString& tabName)
{
    // The view applies the edited preferences when it goes, after the window's own refresh.
    SettingsView view(m_window);
    if (!tabName.isEmpty())
        view.selectTab(tabName);
    view.exec();
    // The view is still in scope here, so directly connected slots finish before its destructor
    // runs.
    emit settingsClosed();
}

QString WindowState::aboutText()
{
    // The empty second entry becomes a blank line between the title and the supervisor's rows once
    // the lines are joined.
    QStringList lines{QStringLiteral("Vorn UI (%1)").arg(UI_VERSION), QString()};
    for (const auto& row : ::util::supervisorAboutRows())
        lines.append(QStringLiteral("%1 - %2").arg(row.first, row.second));
    return lines.join(QLatin1Char('\n'));
}

void WindowState::showAboutBox()
{
    QMessageBox::about(m_window, QStringLiteral("About Vorn UI"), aboutText());
}

// Call it once, as a repeat would connect each action again and open everything twice. The timeout
// and font size preferences must already be registered, because their entries are used without a
// check.
void WindowState::setUp()
{
    connect(m_form->aboutAction, &QAction::triggered, this, &WindowState::showAboutBox);
    connect(m_form->openPluginDirectoryAction, &QAction::triggered, this,
            &WindowState::openPluginDirectories);
    connect(m_form->preferencesAction, &QAction::triggered, this,
            [this] { openSettings(QString()); });
    connect(m_form->vornUIDocumentationAction, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(documentationAddress(true))); });
    connect(m_form->vornDocumentationAction, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(documentationAddress(false))); });
    if (config::ConfigManager::contains(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)) {
        installApplyFunction(config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS).get(),
                             this, &WindowState::applyPluginDirectoryPaths);
    }
    const auto timeout = config::ConfigManager::get(VORN_SUPERVISOR_TIMEOUT);
    timeout->setApplyFunction(&WindowState::applySupervisorTimeout);
    // Sends the configured timeout out at once instead of waiting for the first change to the
    // preference.
    applySupervisorTimeout(timeout.get());
    installApplyFunction(config::ConfigManager::get(UI_FONT_SIZE).get(), this,
                         &WindowState::applyFontSize);
    // Fills the Layout menu for the first time; later rebuilds follow from saving or removing a
    // layout.
    buildLayoutsMenu();
}

} // namespace ui::window
