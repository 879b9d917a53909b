// Construction of the main window: docks built in place of the form's placeholders, the detail
// trees on their models, the log pane's logger, the title, themes, the Panels menu and the
// privileges that decide which panes exist.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"
#include "logging/LogManager.h"
#include "logging/pack/TextFieldLogger.h"
#include "model/CustomFieldFilterProxyModel.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/SpacedItemDelegate.h"
#include "plugin/PluginManager.h"
#include "ui/MiniJobsView.h"
#include "ui/widget/PipelineDock.h"
#include "ui/widget/PythonConsole.h"
#include "ui/window/AdministrationPanes.h"
#include "util/Constants.h"
#include "util/Desktop.h"
#include "util/PythonModules.h"
#include "util/SupervisorInformation.h"
#include "util/VornUIError.h"

#include <QApplication>
#include <QDockWidget>
#include <QPointer>
#include <QSet>
#include <QTreeView>
#include <QtConcurrent>

namespace ui {

namespace {

// Builds the main window in one pass through construct(). Placeholder docks are replaced first,
// because the menus and the layout that follow work on the docks m_form then points to; after that
// the detail trees get their proxies, m_isAdmin is settled, and the remaining set-up steps run
// before arrangeDefaultDocks() lays out the docks. The title takes a path of its own:
// startTitleTask() looks it up on a pool thread, returns to the main thread and emits
// titleStringChanged, whose queued handler stores and shows it.
const QString VIEW_JOB_LIST = QStringLiteral("VORNUI_VIEW_JOB_LIST");
const QString VIEW_WORKER_LIST = QStringLiteral("VORNUI_VIEW_WORKER_LIST");
const QString ADMIN_PRIVILEGE = QStringLiteral("VORN_ADMIN");
const QString BASIC_LEVEL = QStringLiteral("Basic");
const QString ADMIN_LEVEL = QStringLiteral("Admin");

} // namespace

void VornUIMainWindow::replaceDock(QDockWidget*& formDock, QDockWidget* replacement,
                                   const QString& objectName)
{
    // The area must be read while the old dock still exists. formDock is a reference, so the
    // caller's pointer ends up on the replacement; a placeholder that was in no area sends its
    // replacement to the right.
    const Qt::DockWidgetArea area = dockWidgetArea(formDock);
    // Qt saves and restores dock positions by object name, so a changed name would lose the dock's
    // place in layouts already saved.
    replacement->setObjectName(objectName);
    delete formDock;
    formDock = replacement;
    addDockWidget(area == Qt::NoDockWidgetArea ? Qt::RightDockWidgetArea : area, replacement);
}

void VornUIMainWindow::construct()
{
    m_userName = ::util::currentUserName();
    m_titleString = config::APPLICATION_NAME;
    plugin::PluginManager::setMainWindow(this);

    auto* pipeline = new widget::PipelineDock(this);
    // replaceDock() needs a QDockWidget* variable to write to. Until the form's member is
    // reassigned below, it still points to the deleted placeholder.
    QDockWidget* pipelineDock = m_form->pipelineDock;
    replaceDock(pipelineDock, pipeline, QStringLiteral("PipelineDock"));
    m_form->pipelineDock = pipeline;
    setUpListDocks();

    // The surface is docks only.
    delete takeCentralWidget();
    // takeCentralWidget() hands over ownership, hence the delete; the form's pointer is cleared so
    // that it does not dangle.
    m_form->centralWidget = nullptr;
    m_form->preferencesAction->setEnabled(false);

    m_logFieldLogger = std::make_shared<logging::pack::TextFieldLogger>(m_form->logText);
    for (const QString& level :
         {LOG_LEVEL_WARNING, LOG_LEVEL_INFO, LOG_LEVEL_VERBOSE, QStringLiteral("PLUGIN")})
        logging::LogManager::addLogger(level, m_logFieldLogger);

    m_frameProxyModel = new model::CustomFieldFilterProxyModel({2, 3, 7, 8}, this);
    m_instanceProxyModel = new model::CustomFieldFilterProxyModel({0, 1, 2}, this);

    // The queued connection runs the update from the event loop of this window's thread, wherever
    // the signal was emitted.
    connect(
        this, &VornUIMainWindow::titleStringChanged, this,
        [this](const QString& title) {
            m_titleString = title;
            setWindowTitle(title);
        },
        Qt::QueuedConnection);
    for (const ConfigDefinition* definition :
         {&VORN_OVERRIDE_SUPERVISOR, &VORN_SUPERVISOR_INFORMATION}) {
        if (config::ConfigManager::contains(*definition))
            connect(config::ConfigManager::get(*definition).get(), &config::IConfig::valueChanged,
                    this, &VornUIMainWindow::startTitleTask);
    }
    setWindowTitle(m_titleString);
    startTitleTask();

    applyPanelTabPosition();

    tabifyDockWidget(m_form->framesDock, m_form->instancesDock);
    tabifyDockWidget(m_form->instancesDock, m_form->runningInstancesDock);
    m_form->framesDock->raise();

    const auto models = model::DataModelManager::instance();
    m_frameProxyModel->setSourceModel(model::DataModelManager::frameModel().get());
    m_frameProxyModel->addPairColumn(2);
    // The frame model keeps its rows sorted: a long job's are sorted on the pool.
    m_frameProxyModel->sortInSource([frames = model::DataModelManager::frameModel().get()](
                                        int column, Qt::SortOrder order, model::SortRule rule) {
        frames->sortRows(column, order, rule);
    });
    m_form->framesTree->setModel(m_frameProxyModel);
    m_form->framesTree->setSortingEnabled(true);
    m_form->framesTree->setTextElideMode(Qt::ElideLeft);
    // Enabling sorting uses whatever column the header indicates at that moment, so the starting
    // column and order are set explicitly afterwards.
    m_form->framesTree->sortByColumn(1, Qt::AscendingOrder);
    m_instanceProxyModel->setSourceModel(model::DataModelManager::instanceModel().get());
    m_instanceProxyModel->addNumericColumn(0);
    m_form->instancesTree->setModel(m_instanceProxyModel);
    m_form->instancesTree->setSortingEnabled(true);
    m_form->instancesTree->sortByColumn(0, Qt::AscendingOrder);
    m_form->instancesTree->setItemDelegate(new model::SpacedItemDelegate(m_form->instancesTree));

    // Only created here; its setup() runs near the end of this method, after setUpLiveLists().
    m_miniJobsView = new MiniJobsView(this);

    auto* console = new widget::PythonConsole(m_form->consoleDockContents);
    m_form->consoleLayout->addWidget(console);

    connect(m_form->openSettingsPathAction, &QAction::triggered, this,
            [] { ::util::openSettingsFolder(); });

    // The Panels menu: the list panes the user may see, the detail panes, then the rest.
    QMenu* panels = m_form->menuPanels;
    // A toggle action belongs to its dock and is deleted with it, so a dock that gets replaced
    // must be replaced before the menu is filled. Without the basic level of the privilege the
    // list gets no entry here.
    if (SecurityManager::hasPrivilege(VIEW_JOB_LIST, BASIC_LEVEL, m_userName))
        panels->addAction(m_form->customJobDock->toggleViewAction());
    if (SecurityManager::hasPrivilege(VIEW_WORKER_LIST, BASIC_LEVEL, m_userName))
        panels->addAction(m_form->customWorkerDock->toggleViewAction());
    for (QDockWidget* dock :
         {m_form->framesDock, m_form->instancesDock, m_form->runningInstancesDock})
        panels->addAction(dock->toggleViewAction());
    panels->addSeparator();
    for (QDockWidget* dock :
         {m_form->jobPropertiesDock, m_form->stdoutDock, m_form->stderrDock, m_form->previewDock,
          m_form->thumbnailsDock, m_form->jobInternalsDock})
        panels->addAction(dock->toggleViewAction());
    panels->addSeparator();
    panels->addAction(m_form->hostPropertiesDock->toggleViewAction());

    for (QDockWidget* dock :
         {m_form->customJobDock, m_form->customWorkerDock, m_form->framesDock,
          m_form->instancesDock, m_form->runningInstancesDock, m_form->jobPropertiesDock,
          m_form->stdoutDock, m_form->stderrDock, m_form->previewDock, m_form->thumbnailsDock,
          m_form->jobInternalsDock, m_form->hostPropertiesDock, m_form->hostConfigurationDock,
          m_form->administrationDock, m_form->pipelineDock, m_form->logDock, m_form->consoleDock})
        padDockTitle(dock);

    delete m_form->securityDock;
    // Deleting the dock also takes it off the window's children, so arrangeDefaultDocks() does not
    // meet it.
    m_form->securityDock = nullptr;

    // With security on, the admin level of the privilege decides. Otherwise the preference does,
    // and one that is not registered counts as false. The result must be settled before the
    // administration panes are set up with it.
    if (config::InternalConfigManager::isSecurityEnabled())
        m_isAdmin = SecurityManager::hasPrivilege(ADMIN_PRIVILEGE, ADMIN_LEVEL, m_userName);
    else
        m_isAdmin = config::ConfigManager::contains(VORN_IS_ADMIN) &&
                    config::ConfigManager::get(VORN_IS_ADMIN)->value().toBool();
    m_state->setUpAdministrationPanes(m_isAdmin);
    panels->addSeparator();
    panels->addAction(m_form->consoleDock->toggleViewAction());
    panels->addAction(m_form->logDock->toggleViewAction());

    m_form->jobPropertiesText->setReadOnly(true);
    m_form->logText->setReadOnly(true);
    setUpPanels();
    setUpViewers();
    m_details->setUp();
    m_administration->setUp();
    setUpWindowState();
    setUpLiveLists();
    setUpMiniJobsView();
    setUpWindowActions();
    // Comes after the other set-up steps because it collects the window's docks as they stand; a
    // dock added later would not be part of the arrangement.
    arrangeDefaultDocks();
    applyThemeAndFont();
}

// Takes the window's own docks out of the layout, builds the known ones up again and then returns
// the rest, so the outcome does not depend on where they were docked before.
void VornUIMainWindow::arrangeDefaultDocks()
{
    // Until a saved or built-in layout says otherwise: the lists on top, the selected job's
    // frames and instances below on the left, its logs and details on the right, and the
    // administrator's panes tabbed on the right side, closed.
    const QList<QDockWidget*> all =
        findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QSet<QDockWidget*> shown;
    for (QDockWidget* dock : all) {
        // Noted before removeDockWidget(), which hides the dock. isHidden() looks at the dock's
        // own state; isVisible() would be false for them all while the window itself is not shown.
        if (!dock->isHidden())
            shown.insert(dock);
        removeDockWidget(dock);
    }
    auto show = [this](QDockWidget* dock, Qt::DockWidgetArea area) {
        addDockWidget(area, dock);
        // removeDockWidget() hid the dock, and adding it to an area does not show it again.
        dock->show();
    };
    auto tabbed = [this](QDockWidget* first, const QList<QDockWidget*>& others) {
        for (QDockWidget* dock : others) {
            if (!dock)
                continue;
            tabifyDockWidget(first, dock);
            dock->show();
        }
        first->raise();
    };
    // Splits first, tabs afterwards: a dock split off a tab group leaves the group.
    show(m_form->customJobDock, Qt::TopDockWidgetArea);
    show(m_form->framesDock, Qt::BottomDockWidgetArea);
    show(m_form->stdoutDock, Qt::BottomDockWidgetArea);
    // Puts stdout to the right of the frames; both must already be in the layout for the split to
    // work.
    splitDockWidget(m_form->framesDock, m_form->stdoutDock, Qt::Horizontal);
    tabbed(m_form->customJobDock, {m_form->customWorkerDock});
    tabbed(m_form->framesDock, {m_form->instancesDock, m_form->runningInstancesDock});
    tabbed(m_form->stdoutDock,
           {m_form->stderrDock, m_form->jobPropertiesDock, m_form->jobInternalsDock,
            m_form->hostPropertiesDock, m_form->previewDock, m_form->thumbnailsDock,
            m_form->logDock, m_form->consoleDock});
    QList<QDockWidget*> side;
    for (QDockWidget* dock :
         {m_form->administrationDock, m_form->hostConfigurationDock, m_form->pipelineDock}) {
        if (dock)
            side.append(dock);
    }
    // The first dock that exists is the anchor: without administrationDock, hostConfigurationDock
    // is docked and pipelineDock tabbed onto it. tabbed() shows the docks it adds, so hiding has
    // to come last.
    if (!side.isEmpty()) {
        addDockWidget(Qt::RightDockWidgetArea, side.first());
        tabbed(side.first(), side.mid(1));
        for (QDockWidget* dock : side)
            dock->hide();
    }
    // Docks this arrangement does not know (plugin panels) go back to the right side.
    for (QDockWidget* dock : all) {
        // Docks placed above have an area by now and are passed over; floating ones are left
        // alone.
        if (dockWidgetArea(dock) == Qt::NoDockWidgetArea && !dock->isFloating()) {
            addDockWidget(Qt::RightDockWidgetArea, dock);
            dock->setVisible(shown.contains(dock));
        }
    }
    // The sizes act as weights when they do not fill the space: 560 and 340 add up to 900, so 1800
    // pixels of height would give about 1120 and 680, minimum sizes permitting.
    resizeDocks({m_form->customJobDock, m_form->framesDock}, {560, 340}, Qt::Vertical);
    resizeDocks({m_form->framesDock, m_form->stdoutDock}, {520, 680}, Qt::Horizontal);
}

void VornUIMainWindow::startTitleTask()
{
    // The look-up may wait on the network; the title itself is made and set on this thread.
    QPointer<VornUIMainWindow> window(this);
    QtConcurrent::run([window] {
        const QString supervisorTitle = ::util::windowTitle();
        // qApp is the context because the window may be destroyed while the look-up runs. The
        // QPointer is tested inside the posted call, on the window's own thread, so the window
        // cannot vanish between test and use.
        QMetaObject::invokeMethod(
            qApp,
            [window, supervisorTitle] {
                if (!window)
                    return;
                QString title = config::APPLICATION_NAME;
                // A supervisor title "farm" is appended after a space; an empty one leaves the
                // plain application name.
                if (!supervisorTitle.isEmpty())
                    title += QStringLiteral(" %1").arg(supervisorTitle);
                emit window->titleStringChanged(title);
            },
            Qt::QueuedConnection);
    });
}

} // namespace ui
