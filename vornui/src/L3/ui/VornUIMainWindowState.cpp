// What the window remembers: its place, dock arrangement, theme, additional list docks and the
// header states of its trees; named layouts built on the same state block; the Layout menu; and
// the small actions and slots around them.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"
#include "preference/PreferenceManager.h"
#include "supervisor/record/ListTable.h"
#include "ui/LayoutManager.h"
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/PlainMessageBox.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/Constants.h"
#include "util/Desktop.h"
#include "util/PythonModules.h"
#include "util/SupervisorInformation.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString STATE_GEOMETRY = QStringLiteral("STATE_GEOMETRY");
const QString STATE_WINDOW = QStringLiteral("STATE_WINDOW");
const QString STATE_THEME_KEY = QStringLiteral("STATE_THEME");
const QString CUSTOM_DOCK_GEOMETRIES = QStringLiteral("CUSTOM_DOCK_GEOMETRIES");
const QString DOCK_TYPE = QStringLiteral("Type");
const QString DOCK_LEVEL_STATE = QStringLiteral("LevelState");
const QString DEFAULT_LAYOUT = QStringLiteral("Artist");
const QString REMOVE_LAYOUTS_KEY = QStringLiteral("showDialog/VORNUI_REMOVE_LAYOUTS");
constexpr int STATE_VERSION = 0;

QTreeView* firstTree(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(widget))
        return dock->treeView();
    return widget->findChild<QTreeView*>();
}

bool mayView(const QString& privilege)
{
    return SecurityManager::hasPrivilege(privilege, QStringLiteral("Basic"),
                                         ::util::currentUserName());
}

} // namespace

QList<QPair<QString, QTreeView*>> VornUIMainWindow::fixedTrees() const
{
    return {{QStringLiteral("jobs"), firstTree(mainListDock(true))},
            {QStringLiteral("frames"), m_form->framesTree},
            {QStringLiteral("instances"), m_form->instancesTree},
            {QStringLiteral("workers"), firstTree(mainListDock(false))},
            {QStringLiteral("running_instances"), firstTree(m_form->runningInstancesDock)}};
}

QString VornUIMainWindow::treeStateKey(const QString& name, bool additionalDock)
{
    // Additional list docks are named by users; their own prefix keeps a dock called "jobs"
    // from overwriting the fixed job tree's header.
    const QString pattern =
        additionalDock ? QStringLiteral("STATE_CUSTOM_%1_TREE") : QStringLiteral("STATE_%1_TREE");
    return pattern.arg(name.toUpper());
}

QByteArray VornUIMainWindow::saveLayoutState() const
{
    util::WaitCursorGuard wait;
    QList<QByteArray> blocks{saveState(STATE_VERSION)};
    // A tree without columns has nothing to remember; its header keeps its own defaults.
    for (const auto& tree : fixedTrees())
        blocks.append(tree.second && tree.second->header()->count() > 0
                          ? tree.second->header()->saveState()
                          : QByteArray(""));
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << blocks;
    return bytes;
}

void VornUIMainWindow::restoreLayoutState(const QByteArray& state)
{
    util::WaitCursorGuard wait;
    QList<QByteArray> blocks;
    QDataStream stream(state);
    stream >> blocks;
    if (stream.status() != QDataStream::Ok || blocks.isEmpty())
        return;
    restoreState(blocks.takeFirst(), STATE_VERSION);
    const auto trees = fixedTrees();
    for (int i = 0; i < trees.size() && i < blocks.size(); ++i) {
        if (trees.at(i).second && !blocks.at(i).isEmpty())
            trees.at(i).second->header()->restoreState(blocks.at(i));
    }
}

void VornUIMainWindow::setAdditionalDockCreator(AdditionalDockCreator creator)
{
    m_additionalDockCreator = std::move(creator);
}

void VornUIMainWindow::applyDefaultLayout()
{
    switchLayout(BUILT_IN_LAYOUT_CONTEXT, DEFAULT_LAYOUT);
    centreOnScreen(this);
}

void VornUIMainWindow::restoreWindowSettings()
{
    util::WaitCursorGuard wait;
    if (config::InternalConfigManager::isNoStateSet()) {
        applyDefaultLayout();
        return;
    }
    const auto settings = config::InternalConfigManager::settings();
    const QVariantMap docks = settings->value(CUSTOM_DOCK_GEOMETRIES).toMap();
    for (auto entry = docks.cbegin(); entry != docks.cend(); ++entry) {
        const QVariantMap dock = entry.value().toMap();
        const QString kind = dock.value(DOCK_TYPE).toString();
        if (entry.key().isEmpty() || !m_additionalDockCreator)
            continue;
        if (!mayView(kind == type::list::kJobKindName ? QStringLiteral("VORNUI_VIEW_JOB_LIST")
                                                      : QStringLiteral("VORNUI_VIEW_WORKER_LIST")))
            continue;
        auto* created =
            qobject_cast<widget::CustomModelViewDock*>(m_additionalDockCreator(kind, entry.key()));
        if (!created)
            continue;
        created->setFloating(false);
        if (dock.contains(DOCK_LEVEL_STATE))
            created->setLevels(dock.value(DOCK_LEVEL_STATE).toStringList());
        created->setObjectName(entry.key());
        if (QTreeView* tree = created->treeView()) {
            const QString key = treeStateKey(entry.key(), true);
            if (settings->contains(key))
                tree->header()->restoreState(settings->value(key).toByteArray());
        }
    }
    if (settings->contains(STATE_GEOMETRY)) {
        restoreGeometry(QByteArray::fromBase64(settings->value(STATE_GEOMETRY).toByteArray()));
        const QByteArray state =
            QByteArray::fromBase64(settings->value(STATE_WINDOW).toByteArray());
        // A stored arrangement Qt cannot read (another version of the docks) gives way to the
        // default layout; a missing one leaves the docks as they are.
        if (!restoreState(state, STATE_VERSION) && !state.isEmpty())
            switchLayout(BUILT_IN_LAYOUT_CONTEXT, DEFAULT_LAYOUT);
        applyViewPrivileges();
    } else {
        applyDefaultLayout();
    }
    for (const auto& tree : fixedTrees()) {
        const QString key = treeStateKey(tree.first, false);
        if (tree.second && settings->contains(key))
            tree.second->header()->restoreState(settings->value(key).toByteArray());
    }
    m_stateRestored = true;
}

void VornUIMainWindow::saveWindowSettings()
{
    if (config::InternalConfigManager::isNoStateSet())
        return;
    util::WaitCursorGuard wait;
    const auto settings = config::InternalConfigManager::settings();
    settings->setValue(STATE_GEOMETRY, saveGeometry().toBase64());
    settings->setValue(STATE_WINDOW, saveState(STATE_VERSION).toBase64());
    if (!m_themeName.isEmpty())
        settings->setValue(STATE_THEME_KEY, m_themeName);
    QVariantMap docks;
    // Only the docks still listed: one removed a moment ago may not be deleted yet.
    const auto additional = customDocks();
    for (auto entry = additional.cbegin(); entry != additional.cend(); ++entry) {
        widget::CustomModelViewDock* dock = entry.value();
        if (!dock)
            continue;
        dock->setObjectName(entry.key());
        docks.insert(entry.key(), QVariantMap{{DOCK_TYPE, dock->kind()},
                                              {DOCK_LEVEL_STATE, dock->currentLevels()}});
        if (QTreeView* tree = dock->treeView())
            settings->setValue(treeStateKey(entry.key(), true), tree->header()->saveState());
    }
    settings->setValue(CUSTOM_DOCK_GEOMETRIES, docks);
    for (const auto& tree : fixedTrees()) {
        if (tree.second)
            settings->setValue(treeStateKey(tree.first, false), tree.second->header()->saveState());
    }
    settings->sync();
}

void VornUIMainWindow::closeEvent(QCloseEvent* event)
{
    stopLiveLists();
    if (m_stateRestored)
        saveWindowSettings();
    QMainWindow::closeEvent(event);
}

QString VornUIMainWindow::saveLayoutUnderName(const QString& name)
{
    switch (LayoutManager::saveLayout(this, name)) {
    case LayoutManager::SaveResult::Saved:
        return QString();
    case LayoutManager::SaveResult::InvalidName:
        return tr("A layout name cannot contain '/' or '\\' and cannot be '.' or '..'.");
    case LayoutManager::SaveResult::NotWritten:
        break;
    }
    return tr("The layout '%1' could not be stored in %2; it can be used until the program "
              "ends.")
        .arg(name, config::InternalConfigManager::useCentralizedPreferences()
                       ? tr("the preference database")
                       : QDir::toNativeSeparators(LayoutManager::layoutsFolder()));
}

void VornUIMainWindow::saveCurrentLayout(bool)
{
    const QString name =
        QInputDialog::getText(this, tr("Layout Name"), tr("Please enter a name for the layout"),
                              QLineEdit::Normal, QString());
    util::WaitCursorGuard wait;
    if (!name.isEmpty()) {
        // An existing layout of that name is replaced.
        const QString problem = saveLayoutUnderName(name);
        if (!problem.isEmpty())
            ui::util::showPlainMessage(QMessageBox::Warning, this, tr("Save Layout"), problem);
    }
    buildLayoutsMenu();
}

void VornUIMainWindow::buildLayoutsMenu()
{
    util::WaitCursorGuard wait;
    QMenu* menu = m_form->menuLayout;
    menu->clear();
    for (const QString& context : {BUILT_IN_LAYOUT_CONTEXT, USER_LAYOUT_CONTEXT}) {
        menu->addSection(QStringLiteral("%1 Layouts").arg(context));
        for (const QString& name : LayoutManager::layoutNames(context)) {
            connect(menu->addAction(name), &QAction::triggered, this,
                    [this, context, name] { switchLayout(context, name); });
        }
    }
    menu->addSection(QStringLiteral("Tools"));
    connect(menu->addAction(QStringLiteral("Save Layout")), &QAction::triggered, this,
            &VornUIMainWindow::saveCurrentLayout);
    connect(menu->addAction(QStringLiteral("Remove Layout(s)")), &QAction::triggered, this,
            &VornUIMainWindow::removeLayoutsDialog);
}

void VornUIMainWindow::switchLayout(const QString& context, const QString& name)
{
    util::WaitCursorGuard wait;
    LayoutManager::applyLayout(this, context, name);
    applyViewPrivileges();
    for (bool jobs : {true, false}) {
        if (QTreeView* tree = firstTree(mainListDock(jobs))) {
            tree->resizeColumnToContents(0);
            tree->setColumnWidth(0, tree->columnWidth(0) + 10);
        }
    }
    for (QTreeView* tree : {m_form->framesTree, m_form->instancesTree}) {
        if (!tree->model())
            continue;
        for (int column = 0; column < tree->model()->columnCount(); ++column)
            tree->resizeColumnToContents(column);
    }
}

void VornUIMainWindow::applyViewPrivileges()
{
    if (!mayView(QStringLiteral("VORNUI_VIEW_JOB_LIST"))) {
        mainListDock(true)->hide();
        m_form->addCustomJobView->setEnabled(false);
    }
    if (!mayView(QStringLiteral("VORNUI_VIEW_WORKER_LIST"))) {
        mainListDock(false)->hide();
        m_form->addCustomWorkerView->setEnabled(false);
    }
    if (!config::InternalConfigManager::useCentralizedPreferences() && m_form->pipelineDock)
        m_form->pipelineDock->hide();
}

VornUIMainWindow::Question VornUIMainWindow::layoutRemovalQuestion(const QStringList& names)
{
    const QString plural = names.size() > 1 ? QStringLiteral("s") : QString();
    return {QStringLiteral("Remove layout%1?").arg(plural),
            QStringLiteral("Removing layout%1 %2").arg(plural, names.join(QStringLiteral(", "))),
            QStringLiteral("Are you sure?"), REMOVE_LAYOUTS_KEY};
}

void VornUIMainWindow::removeLayouts(const QStringList& names)
{
    const QString user = ::util::currentUserName();
    for (const QString& name : names) {
        if (config::InternalConfigManager::useCentralizedPreferences()) {
            preference::PreferenceManager::removeLayout(user, name);
        } else if (LayoutManager::isSafeLayoutName(name)) {
            // Without the database the user's layouts are the folder's file pairs.
            const QString base = QStringLiteral("%1/%2").arg(LayoutManager::layoutsFolder(), name);
            QFile::remove(base + QStringLiteral(".geo"));
            QFile::remove(base + QStringLiteral(".sta"));
        }
    }
    LayoutManager::reloadUserLayouts();
    buildLayoutsMenu();
}

void VornUIMainWindow::removeLayoutsDialog()
{
    QDialog dialog;
    dialog.setWindowTitle(tr("Remove Layouts"));
    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems(LayoutManager::layoutNames(USER_LAYOUT_CONTEXT));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QStringList names;
    for (const QListWidgetItem* item : list->selectedItems())
        names.append(item->text());
    if (names.isEmpty())
        return;
    const Question question = layoutRemovalQuestion(names);
    ui::util::confirmWithDontAsk(question.title, question.text, question.informativeText,
                                 question.key, [this, names] { removeLayouts(names); });
}

QString VornUIMainWindow::aboutText()
{
    QStringList lines{QStringLiteral("Vorn UI (%1)").arg(UI_VERSION), QString()};
    for (const auto& row : ::util::supervisorAboutRows())
        lines.append(QStringLiteral("%1 - %2").arg(row.first, row.second));
    return lines.join(QLatin1Char('\n'));
}

void VornUIMainWindow::showAboutBox()
{
    QMessageBox::about(this, QStringLiteral("About Vorn UI"), aboutText());
}

void VornUIMainWindow::openPluginDirectories()
{
    ::util::openFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    if (!config::ConfigManager::contains(SUBMISSION_ADDITIONAL_PLUGIN_PATHS))
        return;
    for (const QString& path :
         config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)->value().toStringList()) {
        if (QFileInfo(path).isDir())
            ::util::openFolder(path);
    }
}

void VornUIMainWindow::applyPluginDirectoryPaths(config::IConfig* preference)
{
    QStringList paths = preference->value().toStringList();
    m_form->openPluginDirectoryAction->setText(paths.isEmpty()
                                                   ? QStringLiteral("Open Plugin Directory...")
                                                   : QStringLiteral("Open Plugin Directories..."));
    for (QString& path : paths)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    preference->setValue(paths);
}

QString VornUIMainWindow::joinSearchTerms(const QString& text, const QString& separator)
{
    // The separator is text, not a pattern: "|" or "." must not change what is matched.
    const QRegularExpression around(
        QStringLiteral("\\s*%1\\s*").arg(QRegularExpression::escape(separator)));
    return QString(text).replace(around, separator);
}

void VornUIMainWindow::jobsSearchChange(const QString& text)
{
    QString separator = QStringLiteral(",");
    if (config::ConfigManager::contains(UI_FILTER_TERM_SEPARATOR))
        separator = config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->value().toString();
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(mainListDock(true)))
        dock->searchChanged(joinSearchTerms(text, separator));
}

void VornUIMainWindow::workersSearchChange(const QString& text)
{
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(mainListDock(false)))
        dock->searchChanged(text);
}

void VornUIMainWindow::jobsDockFloated(bool floating)
{
    if (!floating)
        mainListDock(true)->setWindowFlags(Qt::WindowFlags());
}

void VornUIMainWindow::setUpWindowState()
{
    connect(m_form->aboutAction, &QAction::triggered, this, &VornUIMainWindow::showAboutBox);
    connect(m_form->openPluginDirectoryAction, &QAction::triggered, this,
            &VornUIMainWindow::openPluginDirectories);
    if (config::ConfigManager::contains(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)) {
        installApplyFunction(config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS).get(),
                             &VornUIMainWindow::applyPluginDirectoryPaths);
    }
    installPreferenceApplyFunctions();
    buildLayoutsMenu();
    // Additional lists saved with the window come back as the user's own lists.
    setAdditionalDockCreator([this](const QString& kind, const QString& name) -> QDockWidget* {
        if (kind == type::list::kJobKindName)
            return addCustomJobDock(name, true);
        if (kind == type::list::kWorkerKindName)
            return addCustomWorkerDock(name, true);
        return nullptr;
    });
    setUpEvents();
}

} // namespace ui
