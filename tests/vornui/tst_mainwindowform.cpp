/*
 * Builds a fresh main window for a test and compares its widgets, menus, actions and docks with
 * fixed tables of expected names, texts, flags and places. The data-driven tests pair a slot
 * ending in _data with the slot that reads its columns, and look widgets up by object name through
 * one shared helper, so renaming an object breaks them even when the window looks the same. One
 * last test fills the window with sample content, applies two themes in turn and saves pictures of
 * it. The window belongs to the fixture: it is made before a test slot or data row runs and
 * destroyed after it, so changes made by one test don't reach the next.
 */
#include "ShippedThemes.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "ui/ThemeManager.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/FixedWidthText.h"
#include "ui/widget/LightToolButton.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QTreeView>
#include <QtTest>

namespace {

// A menu's entries: action or submenu object names, "-" for separators.
QStringList entries(const QMenu* menu)
{
    // The list keeps the menu's own order and holds hidden or collapsed entries too, because it is
    // read from the actions and not from what is painted.
    QStringList out;
    for (const QAction* action : menu->actions()) {
        // Separators are actions as well, so they are sorted out first. A submenu also appears as
        // an action, and it is listed under the name of its QMenu, the name that the rows of
        // menus_data() use.
        if (action->isSeparator())
            out << QStringLiteral("-");
        else if (action->menu())
            out << action->menu()->objectName();
        else
            out << action->objectName();
    }
    // An empty menu gives an empty list, which is what the rows with QStringList{} expect.
    return out;
}

} // namespace

// The main window's form: the names, texts, flags and places that saved states, layouts,
// plugins and the window's own logic rely on.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private:
    // Valid only between init() and cleanup(). Widgets found through it are owned by the window,
    // so no test may keep or delete them beyond its own run.
    ui::VornUIMainWindow* m_window = nullptr;

    // Arranges the form roughly as the program's default layout does and gives a few panes
    // sample content, so that a screenshot shows the theme on real surfaces.
    void dressForReview(ui::ThemeManager* manager)
    {
        // Shortens the many dock lookups below. A wrong name gives null after a warning, and the
        // results are used unchecked, so the names must match those in docks_data().
        auto dock = [this](const char* name) {
            return named<QDockWidget>(QLatin1String(name));
        };
        // takeCentralWidget() hands ownership to the caller, hence the delete. With no central
        // widget the docks share the whole window. It can't be undone on this window, which is why
        // a test that needs centralWidget must not call this first.
        delete m_window->takeCentralWidget();
        m_window->resize(1600, 1000);
        // The first name of a group is the anchor: the others become tabs on it, and it ends up in
        // front. Docks that are not named here stay where the form put them.
        const QList<QList<const char*>> groups = {
            {"framesDock", "instancesDock", "runningInstancesDock"},
            {"stdoutDock", "stderrDock", "jobPropertiesDock", "logDock", "consoleDock"},
            {"hostPropertiesDock", "hostConfigurationDock", "administrationDock", "securityDock",
             "pipelineDock"}};
        for (const auto& group : groups) {
            // Starts at 1 because index 0 is the anchor, which can't be tabbed onto itself. For
            // the first group, instancesDock and then runningInstancesDock are laid over
            // framesDock.
            for (int i = 1; i < group.size(); ++i)
                m_window->tabifyDockWidget(dock(group.at(0)), dock(group.at(i)));
            // Tabbing alone doesn't decide that the anchor is the visible tab, so it is raised
            // once its group is complete.
            dock(group.at(0))->raise();
        }
        // Docks and sizes are matched by position: framesDock is asked for a width of 760 and
        // hostPropertiesDock for 300. Resizing comes after the tabbing, since that changes which
        // docks share an area.
        m_window->resizeDocks({dock("framesDock"), dock("hostPropertiesDock")}, {760, 300},
                              Qt::Horizontal);
        // The same pairing for heights: 150 for customJobDock and 260 for stdoutDock, whose tab
        // group takes that height with it.
        m_window->resizeDocks({dock("customJobDock"), dock("stdoutDock")}, {150, 260},
                              Qt::Vertical);

        // Parented to the window because a view doesn't take ownership of its model; cleanup()
        // thus frees it with the window.
        auto* model = new QStandardItemModel(0, 4, m_window);
        model->setHorizontalHeaderLabels({"Frame", "Status", "Worker", "Time"});
        const QStringList states = {"complete", "running", "failed",
                                    "pending",  "killed",  "blocked"};
        // The moduli spread the samples over the rows. Row 10 becomes frame 1011, state index 4
        // ("killed"), worker render0 and time 00:01:12. With 18 rows and six states, a state comes
        // up three times.
        for (int row = 0; row < 18; ++row) {
            const QString state = states.at(row % states.size());
            QList<QStandardItem*> items = {
                new QStandardItem(QString::number(1001 + row)), new QStandardItem(state),
                new QStandardItem(QStringLiteral("render%1").arg(row % 5)),
                new QStandardItem(QStringLiteral("00:0%1:12").arg(row % 9))};
            // The colour is copied into the cells now, before screenshots() sets its first theme,
            // so the rows keep these colours in both pictures.
            for (QStandardItem* item : items)
                item->setBackground(manager->jobStatusColors().value(state));
            // The model takes ownership of the items here.
            model->appendRow(items);
        }
        auto* frames = named<QTreeView>(QStringLiteral("framesTree"));
        // Must come before the selection below: setModel() gives the view a new selection model,
        // and an earlier selection would be lost.
        frames->setModel(model);
        // The Rows flag widens the single index to its whole row, so the picture shows a selection
        // across the four columns.
        frames->selectionModel()->select(model->index(3, 0),
                                         QItemSelectionModel::Rows | QItemSelectionModel::Select);
        named<QTextEdit>(QStringLiteral("logText"))
            ->setPlainText(QStringLiteral("INFO: connected to the supervisor\nWARNING: worker "
                                          "render3 did not answer"));
        // The loop above left stdoutDock in front of this group; raising logDock makes the sample
        // log lines visible in the picture.
        dock("logDock")->raise();

        // Keeps this button, which sits in customJobDock, out of the picture.
        named<QWidget>(QStringLiteral("pushButton"))->hide();
        auto* row = named<QWidget>(QStringLiteral("dockWidgetContents"));
        for (const auto* definition : {&UI_STATUS_BUTTON_SHOW_ICONS, &UI_STATUS_BUTTON_SHOW_LABELS,
                                       &UI_STATUS_BUTTON_ICON_SIZE})
            config::ConfigManager::get(*definition);
        // The same six states as in the sample rows, so the buttons and the table can be compared
        // in one picture.
        for (const char* state :
             {"complete", "running", "failed", "pending", "killed", "blocked"}) {
            auto* button = new ui::widget::LightToolButton(row);
            ui::ThemeManager::styleStatusButton(button, QStringLiteral("job"), QLatin1String(state),
                                                QString());
            row->layout()->addWidget(button);
        }
        // The stretch takes the spare space after the buttons and keeps them together at the
        // start. addStretch() exists only on box layouts and the static_cast isn't checked at run
        // time, so the contents must keep a QBoxLayout.
        static_cast<QBoxLayout*>(row->layout())->addStretch();
    }

    // Searches the window's children at any depth, by name and by class together. An object of the
    // right name but another class is therefore reported as missing too.
    template<typename T> T* named(const QString& name) const
    {
        // Looks below the window only, so a widget without the window as ancestor is not found.
        T* found = m_window->findChild<T*>(name);
        // The warning puts the name into the test log, which matters most for callers that use the
        // pointer straight away.
        if (!found)
            qWarning("missing %s", qPrintable(name));
        return found;
    }

private slots:
    // QtTest calls this before every test function and again for every data row, so a table of 18
    // docks builds 18 windows.
    void init() { m_window = new ui::VornUIMainWindow; }
    void cleanup()
    {
        // Takes the child widgets along, and with them the sample model and status buttons that
        // dressForReview() adds.
        delete m_window;
        // Objects the window handed to deleteLater go before the next test touches the style.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void window()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("VornUIMainWindow"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("VornUI"));
        // This is the size the constructor leaves: the test never shows the window, so no window
        // manager has had a chance to change it.
        QCOMPARE(m_window->size(), QSize(1233, 1241));
        QCOMPARE(m_window->minimumSize(), QSize(800, 100));
        QCOMPARE(m_window->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Compared as a whole, so an additional option fails the test just as a missing one does.
        QCOMPARE(m_window->dockOptions(),
                 QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                     QMainWindow::AllowTabbedDocks | QMainWindow::GroupedDragging);
        QVERIFY(named<QWidget>(QStringLiteral("centralWidget")));
    }

    void menuBarOrder()
    {
        // Titles are collected in bar order, so moving a menu fails as well as renaming one. The
        // text is compared raw: a mnemonic such as "&File" would not match "File".
        QStringList titles;
        for (const QAction* action : m_window->menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Administration", "Submit", "Help"}));
        for (const char* name : {"menuFile", "menuEdit", "menuSubmit"})
            QVERIFY(named<QMenu>(QLatin1String(name))->isEnabled());
    }

    void menus_data()
    {
        // Column names and types must agree with the QFETCH calls in menus(), which look them up
        // by name at run time.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("contents");
        // Separators at the very start and end count here, since entries() reports them whether or
        // not the menu paints them.
        QTest::newRow("File") << "menuFile"
                              << "File"
                              << QStringList{"-",
                                             "openSettingsPathAction",
                                             "openPluginDirectoryAction",
                                             "setWindowsPasswordAction",
                                             "installAppUIMenu",
                                             "-",
                                             "actionExit",
                                             "-"};
        // An empty list is a real expectation: the menu exists but has no entries in a newly built
        // window. Theme and Layout below are expected to be empty in the same way.
        QTest::newRow("Install") << "installAppUIMenu"
                                 << "Install App UI" << QStringList{};
        QTest::newRow("Edit") << "menuEdit"
                              << "Edit" << QStringList{"preferencesAction"};
        QTest::newRow("View") << "menuView"
                              << "View"
                              << QStringList{"-", "menuTheme", "-", "menuLayout", "menuPanels"};
        QTest::newRow("Theme") << "menuTheme"
                               << "Theme" << QStringList{};
        QTest::newRow("Layout") << "menuLayout"
                                << "Layout" << QStringList{};
        // A nested menu shows up only by its name here; its own entries are checked by the row
        // that follows.
        QTest::newRow("Panels") << "menuPanels"
                                << "Panels" << QStringList{"menuAdd_customview"};
        QTest::newRow("Add") << "menuAdd_customview"
                             << "Add custom view"
                             << QStringList{"addCustomJobView", "addCustomWorkerView"};
        QTest::newRow("Administration")
            << "menuAdministration"
            << "Administration" << QStringList{"pingSupervisor", "pingWorker"};
        QTest::newRow("Submit") << "menuSubmit"
                                << "Submit" << QStringList{"actionDummy"};
        QTest::newRow("Help") << "menuHelp"
                              << "Help"
                              << QStringList{"vornUIDocumentationAction", "vornDocumentationAction",
                                             "aboutAction"};
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, contents);
        const QMenu* found = named<QMenu>(menu);
        // QVERIFY returns from the function on failure, which keeps the lines below from using a
        // null menu.
        QVERIFY(found);
        QCOMPARE(found->title(), title);
        QCOMPARE(entries(found), contents);
    }

    void menuFlags()
    {
        const QMenu* theme = named<QMenu>(QStringLiteral("menuTheme"));
        QVERIFY(theme->isTearOffEnabled());
        // Collapsible separators let a menu hide those at its ends and draw neighbouring ones as
        // one.
        QVERIFY(theme->separatorsCollapsible());
        const QMenu* layout = named<QMenu>(QStringLiteral("menuLayout"));
        QVERIFY(layout->isTearOffEnabled());
        QVERIFY(!layout->toolTipsVisible());
        QVERIFY(named<QMenu>(QStringLiteral("menuPanels"))->isTearOffEnabled());
        QCOMPARE(named<QAction>(QStringLiteral("actionDummy"))->text(),
                 QStringLiteral("Loading..."));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checkable");
        // Text and checkable state per action. The name also serves as the row's tag, so it must
        // be unique and a failure names the action at once.
        const QList<std::tuple<const char*, const char*, bool>> rows = {
            {"submitJobAction", "Submit Job", false},
            {"jobPanelAction", "Jobs", true},
            {"instancesPanelAction", "Instances", true},
            {"framePanelAction", "Frames", true},
            {"workersPanelAction", "Workers", true},
            {"jobPropertiesPanelAction", "Job Properties", true},
            {"stdoutLogPanelAction", "Stdout Log", true},
            {"stderrLogPanelAction", "Stderr Log", true},
            {"previewPanelAction", "Preview", true},
            {"thumbnailsPanelAction", "Thumbnails", true},
            {"jobInternalsPanelAction", "Job Internals", true},
            {"consolePanelAction", "Console", true},
            {"logPanelAction", "Log", true},
            {"submissionPanelAction", "Submission", true},
            {"preferencesAction", "Preferences...", false},
            {"openPluginDirectoryAction", "Open Plugin Directory...", false},
            {"actionExit", "Exit", false},
            {"actionDummy", "Loading...", false},
            {"setWindowsPasswordAction", "Set Windows password...", false},
            {"openSettingsPathAction", "Open Settings Path...", false},
            {"addCustomViewAction", "Add custom job view", false},
            {"addCustomJobView", "Jobs", false},
            {"addCustomWorkerView", "Workers", false},
            {"pingSupervisor", "Ping supervisor...", false},
            {"pingWorker", "Ping local worker...", false},
            {"vornUIDocumentationAction", "Vorn UI documentation...", false},
            {"vornDocumentationAction", "Vorn documentation...", false},
            {"aboutAction", "About Vorn UI", false},
        };
        for (const auto& [name, text, checkable] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text)
                                << checkable;
    }

    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, checkable);
        const QAction* action = named<QAction>(name);
        QVERIFY(action);
        // Owned by the window and not by a menu: QMenu::clear() deletes actions the menu owns,
        // while these survive it and stay findable by name.
        QCOMPARE(action->parent(), m_window);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->isCheckable(), checkable);
        // Holds for the checkable panel actions too: the window starts with none of them ticked.
        QVERIFY(!action->isChecked());
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->icon().isNull());
    }

    void exitClosesTheWindow()
    {
        QCOMPARE(named<QAction>(QStringLiteral("actionExit"))->toolTip(), QStringLiteral("Exit"));
        // Shown first so that the later check proves a change; a window never shown would be
        // invisible anyway.
        m_window->show();
        QVERIFY(m_window->isVisible());
        // No event loop turn follows before the check, so the window must already be closed when
        // trigger() returns.
        named<QAction>(QStringLiteral("actionExit"))->trigger();
        QVERIFY(!m_window->isVisible());
    }

    void docks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("area");
        // Expected starting place of the docks. The two custom docks have an empty title, which is
        // compared like the others.
        const QList<std::tuple<const char*, const char*, Qt::DockWidgetArea>> rows = {
            {"instancesDock", "Instances", Qt::LeftDockWidgetArea},
            {"framesDock", "Frames", Qt::LeftDockWidgetArea},
            {"consoleDock", "Console", Qt::BottomDockWidgetArea},
            {"stdoutDock", "Stdout Log", Qt::BottomDockWidgetArea},
            {"stderrDock", "Stderr Log", Qt::BottomDockWidgetArea},
            {"jobPropertiesDock", "Job Properties", Qt::BottomDockWidgetArea},
            {"previewDock", "Preview", Qt::LeftDockWidgetArea},
            {"thumbnailsDock", "Thumbnails", Qt::BottomDockWidgetArea},
            {"jobInternalsDock", "Job Internals", Qt::BottomDockWidgetArea},
            {"logDock", "Log", Qt::BottomDockWidgetArea},
            {"hostPropertiesDock", "Host Properties", Qt::RightDockWidgetArea},
            {"hostConfigurationDock", "Host Configuration", Qt::RightDockWidgetArea},
            {"administrationDock", "Administration", Qt::RightDockWidgetArea},
            {"runningInstancesDock", "Running Instances", Qt::LeftDockWidgetArea},
            {"securityDock", "Security", Qt::RightDockWidgetArea},
            {"customJobDock", "", Qt::TopDockWidgetArea},
            {"customWorkerDock", "", Qt::TopDockWidgetArea},
            {"pipelineDock", "Pipeline", Qt::RightDockWidgetArea},
        };
        // The column is declared as int, so the enum is cast here, and docks() casts the window's
        // answer in the same way before comparing.
        for (const auto& [name, title, area] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(title)
                                << static_cast<int>(area);
    }

    void docks()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(int, area);
        QDockWidget* dock = named<QDockWidget>(name);
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), title);
        // A dock that is only a child of the window, without having been added to an area, reports
        // Qt::NoDockWidgetArea and fails here.
        QCOMPARE(static_cast<int>(m_window->dockWidgetArea(dock)), area);
        // An exact match: a dock that gains a further feature, such as a vertical title bar, fails
        // as well.
        QCOMPARE(dock->features(), QDockWidget::DockWidgetClosable |
                                       QDockWidget::DockWidgetMovable |
                                       QDockWidget::DockWidgetFloatable);
    }

    // The panes' widgets sit in their docks under their names.
    void dockContents_data()
    {
        QTest::addColumn<QString>("dock");
        QTest::addColumn<QString>("child");
        // A dock may appear in several rows, as thumbnailsDock does, so the child's name is the
        // tag that tells the rows apart.
        const QList<std::pair<const char*, const char*>> rows = {
            {"instancesDock", "instancesTree"},
            {"framesDock", "framesTree"},
            {"consoleDock", "consoleLayout"},
            {"stdoutDock", "stdoutBookmarkText"},
            {"stderrDock", "stderrBookmarkText"},
            {"jobPropertiesDock", "jobPropertiesText"},
            {"previewDock", "previewWidget"},
            {"thumbnailsDock", "thumbnailViewer"},
            {"thumbnailsDock", "thumbnailSizeSlider"},
            {"jobInternalsDock", "jobPackageText"},
            {"jobInternalsDock", "jobInternalDetailsText"},
            {"jobInternalsDock", "jobCallbacksText"},
            {"jobInternalsDock", "jobHistoryText"},
            {"logDock", "logText"},
            {"hostPropertiesDock", "hostPropertiesWidget"},
            {"hostConfigurationDock", "hostConfigurationWidget"},
            {"administrationDock", "administrationWidget"},
            {"runningInstancesDock", "runningInstancesWidget"},
            {"securityDock", "securityDockContents"},
            {"customJobDock", "pushButton"},
            {"customWorkerDock", "dockWidgetContents_2"},
            {"pipelineDock", "dockWidgetContents_3"},
        };
        for (const auto& [dock, child] : rows)
            QTest::newRow(child) << QString::fromLatin1(dock) << QString::fromLatin1(child);
    }

    void dockContents()
    {
        QFETCH(QString, dock);
        QFETCH(QString, child);
        QDockWidget* found = named<QDockWidget>(dock);
        QVERIFY(found);
        // Searches below the dock and not the window, so a child that moved to another dock fails
        // although named() would still find it. Asking for QObject leaves the child's class open.
        QVERIFY2(found->findChild<QObject*>(child), qPrintable(child));
    }

    void jobInternalsTabs()
    {
        const auto* tabs = named<QTabWidget>(QStringLiteral("jobInternalsTabWidget"));
        // The user may drag these tabs into another order, so code can't rely on a page's index;
        // the order checked below is only the starting one.
        QVERIFY(tabs->isMovable());
        QCOMPARE(tabs->currentIndex(), 0);
        QStringList texts, pages;
        for (int i = 0; i < tabs->count(); ++i) {
            texts << tabs->tabText(i);
            pages << tabs->widget(i)->objectName();
        }
        // The two spaces on either side belong to the tab texts and are compared with them.
        QCOMPARE(texts, (QStringList{"  Job Package  ", "  Job Details  ", "  Job Callbacks  ",
                                     "  Job History  "}));
        QCOMPARE(pages, (QStringList{"jobPackage", "jobDetails", "jobCallbacks", "jobHistory"}));
        // Here the class matters: a plain text edit under the same name would give null.
        QVERIFY(named<ui::widget::FixedWidthText>(QStringLiteral("jobCallbacksText")));
        QVERIFY(named<ui::widget::FixedWidthText>(QStringLiteral("jobHistoryText")));
    }

    void detailTrees_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("instances") << "instancesTree";
        QTest::newRow("frames") << "framesTree";
    }

    void detailTrees()
    {
        QFETCH(QString, name);
        const QTreeView* tree = named<QTreeView>(name);
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!tree->showDropIndicator());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
        // With uniform heights the view measures one row and reuses the result, which keeps long
        // lists quick but requires rows of equal height.
        QVERIFY(tree->uniformRowHeights());
        QVERIFY(tree->isSortingEnabled());
        QVERIFY(tree->isAnimated());
        QVERIFY(tree->allColumnsShowFocus());
    }

    void thumbnailControls()
    {
        const QSlider* slider = named<QSlider>(QStringLiteral("thumbnailSizeSlider"));
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), 120);
        QCOMPARE(slider->maximum(), 800);
        QCOMPARE(slider->value(), 200);
        // Without tracking, valueChanged comes when the handle is released and not at each step of
        // a drag.
        QVERIFY(!slider->hasTracking());
        QCOMPARE(slider->maximumWidth(), 100);
        QCOMPARE(named<QLabel>(QStringLiteral("label"))->text(), QStringLiteral("Thumbnail Size"));
        const QScrollArea* area = named<QScrollArea>(QStringLiteral("scrollArea"));
        // The scroll area resizes its contents to fit the viewport instead of leaving them at
        // their own size.
        QVERIFY(area->widgetResizable());
        QCOMPARE(area->widget()->objectName(), QStringLiteral("scrollAreaWidgetContents"));
        QCOMPARE(named<QDockWidget>(QStringLiteral("consoleDock"))->minimumSize(), QSize(89, 51));
        QCOMPARE(named<QPlainTextEdit>(QStringLiteral("jobPropertiesText"))->frameShape(),
                 QFrame::NoFrame);
    }

    // The empty window in each shipped theme, kept in the test's folder for review.
    // Both themes on one window: switching the application's style sheet after a themed
    // window was destroyed crashed inside Qt now and then, which says nothing of the themes.
    void screenshots()
    {
        auto manager = ui::ThemeManager::instance();
        // Done once, before the window is shown, so both themes are painted over the same layout
        // and content.
        dressForReview(manager.get());
        m_window->setProxyConnected(false);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        for (const QString theme : {QStringLiteral("Blue"), QStringLiteral("Dark")}) {
            const QString text = readShippedTheme(theme);
            // Stops at an empty theme text, before an unthemed window could be saved under the
            // theme's name.
            QVERIFY(!text.isEmpty());
            // Registered first, because setTheme() selects by name alone.
            manager->registerTheme(theme, text);
            manager->setTheme(theme);
            const QImage shot = m_window->grab().toImage();
            QVERIFY(!shot.isNull());
            // A relative name, so the picture lands in the directory the test runs in and replaces
            // the one from an earlier run.
            QVERIFY(shot.save(QStringLiteral("mainwindow-%1.png").arg(theme)));
            // Despite the variable's name this is the File menu. It has not been popped up, so
            // adjustSize() gives it the size of its contents before it is grabbed.
            QMenu* view = named<QMenu>(QStringLiteral("menuFile"));
            view->adjustSize();
            QVERIFY(view->grab().save(QStringLiteral("menu-%1.png").arg(theme)));
            // The theme reached the window: its menu bar is painted in the theme's surface colour.
            const QColor bar =
                shot.pixelColor(m_window->menuBar()->geometry().topRight() - QPoint(3, -3));
            // The sample point is 3 pixels in from the bar's right edge and 3 down: for a bar 1600
            // wide at the origin, (1596, 3), away from the titles on the left. Lightness runs from
            // 0 to 255; 40 against a background of 95 differs by 55 and passes, while 40 against
            // 100 differs by 60 and fails.
            QVERIFY2(qAbs(bar.lightness() - manager->backgroundColor().lightness()) < 60,
                     qPrintable(theme));
        }
    }
};

// Written out instead of using QTEST_MAIN so that the line on standard paths can run before any
// window exists.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Points QStandardPaths at separate test locations, so that windows built by the tests don't
    // use the user's own settings folders through it.
    QStandardPaths::setTestModeEnabled(true);
    TestMainWindowForm test;
    // Returns the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowform.moc"
