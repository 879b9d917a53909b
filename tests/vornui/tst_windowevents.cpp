// The constructed main window against the stand-in farm, with a settings file and a home of the
// test's own: what it keeps across a restart, how it ends, its small slots, the repeating log
// refresh, and the shipped layouts on the real window (screenshots kept with the test output).
#include "../tsm/StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "ui/LayoutManager.h"
#include "ui/SettingsView.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>
#include <QtTest>

#include <memory>

using ui::VornUIMainWindow;
using ui::widget::CustomModelViewDock;

namespace {

QDockWidget* dock(VornUIMainWindow* window, const QString& name)
{
    return window->findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly);
}

QHeaderView* framesHeader(VornUIMainWindow* window)
{
    return window->findChild<QTreeView*>(QStringLiteral("framesTree"))->header();
}

} // namespace

class TestWindowEvents : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<vornfarm::Farm> m_farm;

    // As the program makes it: constructed, then populated from the stored state when asked.
    std::unique_ptr<VornUIMainWindow> makeWindow(bool restore)
    {
        auto window = std::make_unique<VornUIMainWindow>();
        window->construct();
        if (restore)
            window->restoreWindowSettings();
        window->show();
        return window;
    }

    void forgetStoredState()
    {
        const auto settings = config::InternalConfigManager::settings();
        for (const QString& key : settings->allKeys()) {
            if (key.startsWith(QLatin1String("STATE_")) ||
                key == QLatin1String("CUSTOM_DOCK_GEOMETRIES"))
                settings->remove(key);
        }
        settings->sync();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_home.filePath(QStringLiteral("settings.json"))});
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
        config::ConfigManager::get(ADDITIONAL_PLUGIN_PATHS)
            ->setValue(
                QStringList{qEnvironmentVariable("VORNUI_RESOURCES") + QStringLiteral("/plugins")});
        python::PythonEnvironment::start();
    }

    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone();
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void init() { forgetStoredState(); }

    // Closing writes what the next start reads; destruction writes again; a window that never
    // read the store leaves it alone.
    void stateAcrossRestarts()
    {
        auto first = makeWindow(true);
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        const QList<QAction*> themes =
            first->findChild<QMenu*>(QStringLiteral("menuTheme"))->actions();
        QVERIFY(themes.size() >= 2);
        QAction* chosen =
            themes.first()->text() == first->themeName() ? themes.last() : themes.first();
        chosen->trigger();
        const QString theme = chosen->text();
        first->setGeometry(30, 40, 1100, 700);
        CustomModelViewDock* mine = first->addCustomJobDock(QStringLiteral("Jobs (mine)"), true);
        QVERIFY(mine->levelNames().size() >= 2);
        const QStringList levels{mine->levelNames().at(1)};
        mine->setLevels(levels);
        mine->treeView()->header()->resizeSection(3, 177);
        first->addDockWidget(Qt::LeftDockWidgetArea, dock(first.get(), "hostPropertiesDock"));
        dock(first.get(), "hostPropertiesDock")->show();
        framesHeader(first.get())->resizeSection(4, 123);
        const QSize size = first->size();
        first->close();
        first.reset();

        auto second = makeWindow(true);
        QCOMPARE(second->size(), size);
        QCOMPARE(second->themeName(), theme);
        QVERIFY(second->customDocks().contains(QStringLiteral("Jobs (mine)")));
        CustomModelViewDock* restored = second->customDocks().value(QStringLiteral("Jobs (mine)"));
        QVERIFY(restored);
        QVERIFY(!restored->isFloating());
        QCOMPARE(restored->kind(), QStringLiteral("job"));
        QCOMPARE(restored->currentLevels(), levels);
        QCOMPARE(restored->treeView()->header()->sectionSize(3), 177);
        QCOMPARE(second->dockWidgetArea(dock(second.get(), "hostPropertiesDock")),
                 Qt::LeftDockWidgetArea);
        QVERIFY(!dock(second.get(), "hostPropertiesDock")->isHidden());
        QCOMPARE(framesHeader(second.get())->sectionSize(4), 123);

        // Gone without a close (the exit path): the destruction saves.
        framesHeader(second.get())->resizeSection(4, 99);
        second->removeCustomDock(QStringLiteral("Jobs (mine)"));
        second.reset();

        auto unread = makeWindow(false);
        framesHeader(unread.get())->resizeSection(4, 55);
        unread.reset();

        const auto third = makeWindow(true);
        QCOMPARE(framesHeader(third.get())->sectionSize(4), 99);
        QVERIFY(third->customDocks().isEmpty());
    }

    // Exit ends the event loop even while another top-level window (the mini list) is open, and
    // the window's state is written on the way.
    void exitEndsTheProgram()
    {
        const auto window = makeWindow(true);
        window->toggleMiniJobsView();
        QVERIFY(window->miniJobsView()->isVisible());
        bool timedOut = false;
        QTimer::singleShot(0, window.get(), [&window] {
            window->findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(30000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!window->isVisible());
        QVERIFY(config::InternalConfigManager::settings()->contains("STATE_GEOMETRY"));
        window->toggleMiniJobsView();
    }

    void smallSlots()
    {
        const auto window = makeWindow(true);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        CustomModelViewDock* jobs = window->mainListDock(true);
        QTRY_VERIFY(jobs->presetComboHeight() > 0);
        QCOMPARE(window->toolButtonSize(), jobs->presetComboHeight());

        // Another list takes the main list's columns and grouping.
        jobs->setLevels({jobs->levelNames().at(1)});
        CustomModelViewDock other;
        window->shareJobListSetup(&other);
        QCOMPARE(other.kind(), QStringLiteral("job"));
        QCOMPARE(other.columnNames(), jobs->columnNames());
        QCOMPARE(other.currentLevels(), jobs->currentLevels());
        jobs->setLevels({});

        // Scripts reach the search slots by name; blanks around the separators go.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "jobsSearchChange",
                                          Q_ARG(QString, QStringLiteral("ann , running"))));
        QCOMPARE(jobs->filterModel()->searchTerms(), QStringList({"ann", "running"}));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "workersSearchChange",
                                          Q_ARG(QString, QStringLiteral("idle"))));
        QCOMPARE(window->mainListDock(false)->filterModel()->searchTerms(), QStringList{"idle"});
    }

    // A new description of the supervisor reaches the title without a restart.
    void titleFollowsTheSupervisor()
    {
        const auto window = makeWindow(false);
        const auto information = config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION);
        information->setValue(QVariantMap{{"version", "9.9-title"}, {"address", "127.0.0.1"}});
        QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().contains("9.9-title"), 20000);
        QVERIFY(window->windowTitle().startsWith("Vorn "));
        QCOMPARE(window->titleString(), window->windowTitle());
        QThreadPool::globalInstance()->waitForDone();
    }

    // The preferences open at the asked area; the window's refresh runs after them.
    void preferencesEntry()
    {
        const auto window = makeWindow(true);
        QSignalSpy ended(window.get(), &VornUIMainWindow::endSettings);
        QString shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown] {
            if (auto* view = qobject_cast<ui::SettingsView*>(QApplication::activeModalWidget())) {
                shown = view->tabs()->tabText(view->tabs()->currentIndex());
                // A picture of it over the real window, in the window's theme.
                const QString folder = qEnvironmentVariable("VORNUI_SCREENSHOTS",
                                                            QDir::currentPath() + "/screenshots");
                QDir().mkpath(folder);
                view->grab().save(folder + "/settings-in-window.png");
                view->reject();
            }
        });
        closer.start(20);
        window->openSettings(QStringLiteral("Vorn"));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(shown, QStringLiteral("Vorn"));
    }

    // Each shipped layout on the real window: the docks of its role shown, the two sides
    // sharing the width, and a picture of it kept with the test output.
    // At the size the default layout gives the window on a large screen, every tab of stacked
    // docks shows its whole title and no row of tabs has to scroll.
    void defaultLayoutShowsWholeTabTitles()
    {
        const auto window = makeWindow(true);
        window->resize(1360, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        int rows = 0;
        for (QTabBar* bar : window->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!bar->isVisible())
                continue;
            ++rows;
            QCOMPARE(bar->elideMode(), Qt::ElideNone);
            QStringList titles;
            for (int tab = 0; tab < bar->count(); ++tab)
                titles << bar->tabText(tab).trimmed();
            QVERIFY2(bar->sizeHint().width() <= bar->width(),
                     qPrintable(QStringLiteral("%1: %2 of %3 px")
                                    .arg(titles.join(", "))
                                    .arg(bar->width())
                                    .arg(bar->sizeHint().width())));
        }
        QVERIFY(rows >= 2); // the details' row and the frames' row
    }

    void builtInLayoutsOnTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        // The administrator's layout on an administrator's window: the administration pane is
        // a tab beside the worker's properties.
        QTest::newRow("Admin") << "Admin" << true << QStringList{"MainCustomWorkerDock"}
                               << QStringList{"hostPropertiesDock"};
        QTest::newRow("Artist") << "Artist" << false
                                << QStringList{"MainCustomJobDock", "framesDock"}
                                << QStringList{"jobPropertiesDock"};
        QTest::newRow("Detailed") << "Detailed" << false
                                  << QStringList{"MainCustomJobDock", "framesDock"}
                                  << QStringList{"jobPropertiesDock", "stdoutDock", "stderrDock"};
        QTest::newRow("Wrangler") << "Wrangler" << false
                                  << QStringList{"MainCustomJobDock", "framesDock"}
                                  << QStringList{"jobPropertiesDock"};
    }

    void builtInLayoutsOnTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(bool, admin);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        const auto isAdmin = config::ConfigManager::get(VORN_IS_ADMIN);
        isAdmin->setValue(admin);
        const auto window = makeWindow(false);
        isAdmin->setValue(false);
        if (admin) {
            QDockWidget* administration = dock(window.get(), "administrationDock");
            QVERIFY(administration);
            window->switchLayout(ui::BUILT_IN_LAYOUT_CONTEXT, name);
            QVERIFY(window->tabifiedDockWidgets(administration)
                        .contains(dock(window.get(), "hostPropertiesDock")));
        }
        window->setGeometry(0, 0, 1500, 900);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->switchLayout(ui::BUILT_IN_LAYOUT_CONTEXT, name);
        QCoreApplication::processEvents();
        int leftWidth = 0;
        int rightWidth = 0;
        for (const QString& shown : left + right) {
            QDockWidget* found = dock(window.get(), shown);
            QVERIFY2(found && found->isVisible(), qPrintable(shown));
            const bool onLeft = left.contains(shown);
            QCOMPARE(window->dockWidgetArea(found),
                     onLeft ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea);
            (onLeft ? leftWidth : rightWidth) = found->width();
        }
        QVERIFY2(qAbs(leftWidth - rightWidth) < window->width() / 5,
                 qPrintable(QStringLiteral("%1 / %2").arg(leftWidth).arg(rightWidth)));
        for (const char* hidden : {"consoleDock", "logDock"})
            QVERIFY(!dock(window.get(), hidden)->isVisible());
        const QString folder =
            qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(window->grab().save(QStringLiteral("%1/layout-%2.png").arg(folder, name)));
    }
};

QTEST_MAIN(TestWindowEvents)
#include "tst_windowevents.moc"
