/*
 * Checks the context menus of the window's trees by emitting the same requests a right click
 * causes. For most tests init() builds a new window, shows a small table in its frames tree
 * through a sorting proxy, and installs a menu builder that records the contexts asked for. Tests
 * then read the menu texts and that record. A header menu blocks the emitting line until it
 * closes, so a timer has to be started first; an item menu opens without blocking and is closed
 * afterwards. The plugin manager is shared by all tests and must be left as it was found.
 */
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "ui/VornUIMainWindow.h"
#include "ui/window/TreeMenus.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

// Rows that carry an item pointer, as the item models do, except the rows listed as empty.
class ItemTable : public QAbstractTableModel
{
public:
    // The integers exist for their addresses, which serve as the item pointers; their values are
    // not used. Rows listed as empty get a null pointer instead.
    ItemTable(QStringList titles, int rows, QList<int> emptyRows = {})
        : m_titles(std::move(titles))
        , m_items(rows)
        , m_emptyRows(std::move(emptyRows))
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent has no children, which makes this a flat table for the views and the
        // model tester.
        return parent.isValid() ? 0 : m_items.size();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_titles.size();
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (!hasIndex(row, column, parent))
            return {};
        // The vector keeps its size after construction, so the addresses stay valid as long as the
        // model. The cast is needed because createIndex() takes a non-const pointer.
        void* item = m_emptyRows.contains(row) ? nullptr : const_cast<int*>(&m_items[row]);
        return createIndex(row, column, item);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Row 0, column 1 reads "0/1", so a text tells where it came from.
        return QStringLiteral("%1/%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_titles.value(section);
        return {};
    }

private:
    QStringList m_titles;
    QVector<int> m_items;
    QList<int> m_emptyRows;
};

// Counts the frame refreshes that the window asks of the plugins' host.
class CountingHost : public plugin::PluginHost
{
public:
    // Empty answers are enough here, since the tests look at the refresh count alone.
    QMainWindow* pluginWindow() override { return nullptr; }
    QList<int> selectedJobIds() const override { return {}; }
    QStringList selectedWorkerNames() const override { return {}; }
    QStringList selectedFrameIds() const override { return {}; }
    QStringList selectedInstanceIds(bool) const override { return {}; }
    QStringList selectedJobStatusTexts() const override { return {}; }
    QStringList selectedJobOwnerTexts() const override { return {}; }
    QStringList selectedWorkerStateTexts() const override { return {}; }
    QStringList selectedFrameStatusTexts() const override { return {}; }
    QStringList selectedInstanceStatusTexts() const override { return {}; }
    void refreshFrames() override { ++frameRefreshes; }
    void refreshInstances() override {}

    int frameRefreshes = 0;
};

// Separators are included and come out as empty texts, which is why one test filters them away.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << action->text();
    return out;
}

} // namespace

// Item context menus of the detail trees and the show/hide-column menus of the tree headers.
class TestTreeMenus : public QObject
{
    Q_OBJECT

private:
    ui::VornUIMainWindow* m_window = nullptr;
    QTreeView* m_tree = nullptr;
    ItemTable* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QStringList m_builtContexts;

private slots:
    // Sends settings and data to Qt's test locations, so a run does not touch the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_window = new ui::VornUIMainWindow;
        m_tree = m_window->findChild<QTreeView*>(QStringLiteral("framesTree"));
        // The second title is empty to see what the header menu calls such a column, and row 2
        // carries no item.
        m_model = new ItemTable({"Job", "", "Status"}, 3, {2});
        // Checks the model's behaviour throughout each test and reports through QtTest. The model
        // is its parent, so both go together.
        new QAbstractItemModelTester(
            m_model, QAbstractItemModelTester::FailureReportingMode::QtTest, m_model);
        // Belongs to the window, unlike the source model, which cleanup() deletes.
        m_proxy = new QSortFilterProxyModel(m_window);
        m_proxy->setSourceModel(m_model);
        m_tree->setModel(m_proxy);
        m_builtContexts.clear();
        m_window->setPluginMenuBuilder([this](const QString& context, QMenu* menu) {
            m_builtContexts << context;
            menu->addAction(QStringLiteral("Plugin for %1").arg(context));
        });
        m_window->resize(1200, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        // The window goes first and takes the view and the proxy with it, so nothing still refers
        // to the model when that is deleted.
        delete m_window;
        delete m_model;
    }

    void headerMenuTexts()
    {
        // A hidden column must be offered as "Show" and the others as "Hide". The untitled one is
        // listed as "Thumbnail", and the stale entry has to go.
        m_tree->setColumnHidden(2, true);
        QMenu menu;
        menu.addAction(QStringLiteral("stale"));
        ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        QCOMPARE(texts(&menu), (QStringList{"Hide Job", "Hide Thumbnail", "Show Status"}));
    }

    void headerEntriesToggleTheirColumn()
    {
        QMenu menu;
        ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        menu.actions().at(2)->trigger();
        QVERIFY(m_tree->isColumnHidden(2));
        // The texts are set when the menu is filled, so it is filled again to see the column's new
        // state.
        ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        QCOMPARE(menu.actions().at(2)->text(), QStringLiteral("Show Status"));
        menu.actions().at(2)->trigger();
        QVERIFY(!m_tree->isColumnHidden(2));
    }

    // Hiding the last visible column leaves the header able to bring it back.
    void lastVisibleColumnCanComeBack()
    {
        m_tree->setColumnHidden(1, true);
        m_tree->setColumnHidden(2, true);
        QMenu menu;
        ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        menu.actions().at(0)->trigger();
        QVERIFY(m_tree->isColumnHidden(0));

        // Through the header's own request, as the user would.
        QStringList shown;
        // Runs inside the menu's own event loop, since the request below does not return before
        // the menu closes. The texts are read first, then the entry is used, then the menu is
        // closed to let the test go on.
        QTimer::singleShot(0, this, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(popup);
            shown = texts(popup);
            popup->actions().at(0)->trigger();
            popup->close();
        });
        emit m_tree->header()->customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(shown, (QStringList{"Show Job", "Show Thumbnail", "Show Status"}));
        QVERIFY(!m_tree->isColumnHidden(0));
        QCOMPARE(m_tree->header()->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void framesHeaderMenuRefreshesTheFrames()
    {
        // The manager keeps its host for good.
        static CountingHost host;
        plugin::PluginManager::setMainWindow(&host);
        // The host is static and keeps its count, so the test compares with the value found here
        // rather than with zero.
        const int before = host.frameRefreshes;
        // Without this the request would leave the menu open and never come back.
        QTimer::singleShot(0, this, [] {
            if (auto* popup = QApplication::activePopupWidget())
                popup->close();
        });
        emit m_tree->header()->customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(host.frameRefreshes, before + 1);
    }

    void refillingDoesNotPileUpEntries()
    {
        QMenu menu;
        ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        // Counted instead of assumed to be three, because a QMenu has an action of its own among
        // its children. Refilling must delete the old entries, not merely remove them from the
        // list.
        const int owned = menu.findChildren<QAction*>().size();
        for (int i = 0; i < 3; ++i)
            ui::VornUIMainWindow::fillHeaderMenu(&menu, m_tree, m_model);
        QCOMPARE(menu.actions().size(), 3);
        QCOMPARE(menu.findChildren<QAction*>().size(), owned);
    }

    void itemMenuOnARow()
    {
        QMenu* menu = m_window->treeMenu(ui::VornUIMainWindow::Tree::Frames);
        QCOMPARE(m_tree->contextMenuPolicy(), Qt::CustomContextMenu);
        // The view shows the proxy, so the source index has to be mapped before its rectangle can
        // be asked for.
        const QRect row = m_tree->visualRect(m_proxy->mapFromSource(m_model->index(0, 0)));
        emit m_tree->customContextMenuRequested(row.center());
        QCOMPARE(m_builtContexts, QStringList{"frame"});
        QCOMPARE(texts(menu), QStringList{"Plugin for frame"});
        // The menu is shown without blocking, so it may become visible shortly after the request
        // has returned.
        QTRY_VERIFY(menu->isVisible());
        menu->close();

        // A second request rebuilds the menu rather than adding to it.
        emit m_tree->customContextMenuRequested(row.center());
        QCOMPARE(texts(menu), QStringList{"Plugin for frame"});
        menu->close();
    }

    void noMenuBelowTheLastRowOrWithoutItem_data()
    {
        QTest::addColumn<bool>("belowRows");
        QTest::newRow("empty space") << true;
        QTest::newRow("row without item") << false;
    }

    void noMenuBelowTheLastRowOrWithoutItem()
    {
        QFETCH(bool, belowRows);
        QMenu* menu = m_window->treeMenu(ui::VornUIMainWindow::Tree::Frames);
        // Serves as a mark: if it is still there after the request, the menu was neither cleared
        // nor rebuilt.
        menu->addAction(QStringLiteral("earlier"));
        // Three pixels above the lower edge there is no row, because init() makes the window tall
        // and the table has three. The other case hits row 2, which exists but has a null item
        // pointer.
        const QPoint position =
            belowRows ? QPoint(5, m_tree->viewport()->height() - 3)
                      : m_tree->visualRect(m_proxy->mapFromSource(m_model->index(2, 0))).center();
        emit m_tree->customContextMenuRequested(position);
        QVERIFY(m_builtContexts.isEmpty());
        QCOMPARE(texts(menu), QStringList{"earlier"});
        QVERIFY(!menu->isVisible());
    }

    // Without a builder of its own, the window asks the plugin manager.
    void defaultMenuComesFromThePluginManager()
    {
        // A second window, as the one from init() has a builder installed and would not ask the
        // manager.
        ui::VornUIMainWindow window;
        auto retry = std::make_shared<plugin::pack::MenuFunctionPlugin>(
            [](const QVariant&) {}, QStringLiteral("Retry Frame"), QStringLiteral("frame"),
            QStringLiteral("A"));
        plugin::PluginManager::addInternalPlugin(QStringLiteral("TreeMenus"), retry);
        plugin::PluginManager::registerInternalPlugins(QStringLiteral("TreeMenus"));
        QMenu menu;
        menu.addAction(QStringLiteral("stale"));
        window.rebuildTreeMenu(QStringLiteral("frame"), &menu);
        // Entries of the context only, group separators aside.
        QCOMPARE(texts(&menu).filter(QRegularExpression(".")), QStringList{"Retry Frame"});
        // The plugin was made for "frame", so the same menu must end up without entries for
        // another context.
        window.rebuildTreeMenu(QStringLiteral("instance"), &menu);
        QVERIFY(texts(&menu).filter(QRegularExpression(".")).isEmpty());
        // The manager outlives this test, and a plugin left behind would appear in other menus.
        plugin::PluginManager::removeInternalPlugins(QStringLiteral("TreeMenus"));
    }

    void treesRegisteredLaterGetTheirContexts()
    {
        QTreeView running(m_window);
        ItemTable model({"Host"}, 1);
        running.setModel(&model);
        m_window->setMenuTree(ui::VornUIMainWindow::Tree::RunningInstances, &running);
        running.resize(300, 200);
        running.show();
        emit running.customContextMenuRequested(running.visualRect(model.index(0, 0)).center());
        QCOMPARE(m_builtContexts, QStringList{"runningInstance"});
        m_window->treeMenu(ui::VornUIMainWindow::Tree::RunningInstances)->close();

        QTreeView jobs(m_window);
        jobs.setModel(&model);
        m_window->setMenuTree(ui::VornUIMainWindow::Tree::Jobs, &jobs);
        // The jobs tree gets the header menu alone: its own context policy stays untouched and
        // there is no item menu to return.
        QCOMPARE(jobs.contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(jobs.header()->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(!m_window->treeMenu(ui::VornUIMainWindow::Tree::Jobs));
    }

    // The menus without the window: a bare widget owns them, and a tree given again moves the
    // item menu to the new view only.
    void menusWorkWithoutTheWindow()
    {
        using ui::window::TreeMenus;
        // Declared first, so it is destroyed last. The views below are its children but live on
        // the stack, and must detach themselves before it deletes the children it still has.
        QWidget owner;
        TreeMenus menus(&owner);
        QStringList built;
        menus.setPluginMenuBuilder([&built](const QString& context, QMenu* menu) {
            built << context;
            menu->addAction(QStringLiteral("Plugin for %1").arg(context));
        });
        ItemTable model({"Id", "Host"}, 2);
        QTreeView first(&owner);
        QTreeView second(&owner);
        for (QTreeView* view : {&first, &second}) {
            view->setModel(&model);
            view->resize(300, 200);
        }
        owner.resize(400, 300);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        menus.setMenuTree(TreeMenus::Tree::Instances, &first);
        // The same place is given a second view. The first one's request must now build nothing,
        // although that view still exists.
        menus.setMenuTree(TreeMenus::Tree::Instances, &second);
        const QPoint row = second.visualRect(model.index(1, 0)).center();
        emit first.customContextMenuRequested(row);
        QVERIFY(built.isEmpty());
        emit second.customContextMenuRequested(row);
        QCOMPARE(built, QStringList{"instance"});
        QMenu* menu = menus.treeMenu(TreeMenus::Tree::Instances);
        QCOMPARE(menu->parent(), &owner);
        QCOMPARE(texts(menu), QStringList{"Plugin for instance"});
        QTRY_VERIFY(menu->isVisible());
        menu->close();

        // The header menu lists the new view's columns through its own model when given one.
        QStandardItemModel titles(0, 3);
        titles.setHorizontalHeaderLabels({"A", "B", "C"});
        QTreeView jobs(&owner);
        jobs.setModel(&model);
        menus.setMenuTree(TreeMenus::Tree::Jobs, &jobs, &titles);
        jobs.setColumnHidden(1, true);
        QStringList shown;
        QMenu* header = menus.headerMenu(TreeMenus::Tree::Jobs);
        QTimer closer;
        // Repeats every 10 ms until the menu is seen open, then reads the texts before closing it.
        // This runs while the request below is still blocked in the menu.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (header->isVisible()) {
                shown = texts(header);
                header->close();
            }
        });
        closer.start(10);
        emit jobs.header()->customContextMenuRequested(QPoint(2, 2));
        closer.stop();
        QCOMPARE(shown, (QStringList{"Hide A", "Show B"}));
        QVERIFY(!menus.treeMenu(TreeMenus::Tree::Jobs));
        QCOMPARE(jobs.contextMenuPolicy(), Qt::DefaultContextMenu);
    }
};

QTEST_MAIN(TestTreeMenus)
#include "tst_treemenus.moc"
