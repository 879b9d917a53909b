/*
 * Checks how the main window's look is saved, restored and switched: dock layouts, header widths,
 * theme, fonts and tab positions, along with some texts the window builds. Most cases take a
 * window from makeWindow(), change docks, headers or a setting, and read the outcome back from a
 * window, the settings, files under a temporary home or the preference store of the test cluster.
 * useDatabase() decides for the whole process where named layouts are kept; initTestCase() leaves
 * it off, and cases that need the store switch it on and off again. Settings, listed layouts and
 * the application's font and style sheet are shared between cases.
 */
#include "../preference/PreferenceStoreFixture.h"
#include "ListDockFixture.h"

#include "VnRequests.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "preference/PreferenceManager.h"
#include "ui/LayoutManager.h"
#include "ui/ThemeManager.h"
#include "ui/VornUIMainWindow.h"
#include "ui/dialog/SmallDialogs.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/WindowState.h"
#include "ui_VornUIMainWindow.h"
#include "util/ChoiceValue.h"
#include "util/PythonModules.h"
#include "util/VornUIError.h"

#include <QAction>
#include <QDataStream>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

using ui::LayoutManager;
using ui::VornUIMainWindow;

namespace {

// Layouts are stored under the real account name, so this prefix sets the test's rows apart. The
// setup and cleanup loops delete exactly L1 and L2 with it; a further name has to be added to
// both.
const QString PREFIX = QStringLiteral("tstws_");

// Looks among the window's direct children only, and gives null when no dock has that name. After
// makeWindow() the job list answers to MainCustomJobDock and no longer to customJobDock.
QDockWidget* dock(VornUIMainWindow* window, const QString& name)
{
    return window->findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly);
}

// The list and pipeline docks carry the names that construction gives them.
std::unique_ptr<VornUIMainWindow> makeWindow()
{
    auto window = std::make_unique<VornUIMainWindow>();
    // takeCentralWidget() hands the widget over to the caller, so it has to be deleted here. The
    // docks then have the window's whole area to share.
    delete window->takeCentralWidget();
    dock(window.get(), QStringLiteral("customJobDock"))
        ->setObjectName(QStringLiteral("MainCustomJobDock"));
    dock(window.get(), QStringLiteral("customWorkerDock"))
        ->setObjectName(QStringLiteral("MainCustomWorkerDock"));
    dock(window.get(), QStringLiteral("pipelineDock"))
        ->setObjectName(QStringLiteral("PipelineDock"));
    // Four columns without rows are enough to give the header sections that can be resized and
    // hidden. The window owns the model, so it goes when the window does.
    auto* model = new QStandardItemModel(0, 4, window.get());
    window->findChild<QTreeView*>(QStringLiteral("framesTree"))->setModel(model);
    return window;
}

QHeaderView* framesHeader(VornUIMainWindow* window)
{
    return window->findChild<QTreeView*>(QStringLiteral("framesTree"))->header();
}

// Unpacks a layout state, which is a list of byte arrays written with QDataStream. Bytes that do
// not read as such a list come back as an empty list.
QList<QByteArray> blocksOf(const QByteArray& state)
{
    QList<QByteArray> blocks;
    QDataStream stream(state);
    stream >> blocks;
    return stream.status() == QDataStream::Ok ? blocks : QList<QByteArray>();
}

// Names the docks that share a tab group with the given one, which is itself left out. Sorting
// makes the result independent of the tab order; capitals sort first, so PipelineDock comes before
// administrationDock.
QStringList tabGroup(VornUIMainWindow* window, const QString& name)
{
    QStringList names;
    for (QDockWidget* other : window->tabifiedDockWidgets(dock(window, name)))
        names << other->objectName();
    names.sort();
    return names;
}

} // namespace

// Qt Test runs these slots in the order they are declared, between initTestCase() and
// cleanupTestCase(). A slot ending in _data supplies the rows for the slot it is named after,
// which then runs once per row.
class TestWindowState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // Handed to pointStoreAt() for the store's connection, apart from the home folder in which the
    // cases create and delete layout files.
    QTemporaryDir m_storeFolder;

    // On, named layouts go to the preference store; off, they become files in layoutsFolder().
    void useDatabase(bool on) { config::InternalConfigManager::setUseCentralizedPreferences(on); }

    // Follows from HOME being set to m_home; each layout saved here is a pair of files, name.geo
    // and name.sta.
    QString layoutsFolder() const { return m_home.filePath(QStringLiteral("Desktop/Layouts")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the store and the settings are first used, so that paths taken from the home
        // folder point into the temporary one.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        testcluster::pointStoreAt(m_storeFolder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(preference::PreferenceManager::instance());
        // The connection is checked while the store is still switched on; after useDatabase(false)
        // this would no longer tell anything about the cluster.
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 "the store cannot reach the test cluster");
        // Rows from an interrupted run would otherwise turn up among the user layouts, which
        // builtInLayouts() expects to be empty.
        for (const QString& name : {PREFIX + "L1", PREFIX + "L2"})
            preference::PreferenceManager::removeLayout(util::currentUserName(), name);
        useDatabase(false);
    }

    void cleanupTestCase()
    {
        // This slot also runs after a failed case, so rows that such a case could not remove
        // itself are deleted here.
        useDatabase(true);
        for (const QString& name : {PREFIX + "L1", PREFIX + "L2"})
            preference::PreferenceManager::removeLayout(util::currentUserName(), name);
    }

    void builtInLayouts()
    {
        QCOMPARE(LayoutManager::layoutNames(ui::BUILT_IN_LAYOUT_CONTEXT),
                 QStringList({"Admin", "Artist", "Detailed", "Wrangler"}));
        // The User context exists even when nothing is stored; a third one does not.
        QVERIFY(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).isEmpty());
        QString message;
        // The message is copied out of the error because it is checked after the catch block. If
        // nothing is thrown it stays empty and the check below fails.
        try {
            LayoutManager::layoutNames(QStringLiteral("Studio"));
        } catch (const exception::VornUIError& error) {
            message = error.message();
        }
        QVERIFY2(message.contains("Invalid layout context 'Studio', available contexts are "
                                  "(Built-in, User)"),
                 qPrintable(message));
    }

    // Each shipped layout arranges the docks for its role and leaves the window's place alone.
    void applyBuiltIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("tabbedDock");
        QTest::addColumn<QStringList>("tabbedWith");
        // In each row tabbedWith is the complete tab group of tabbedDock, sorted and without that
        // dock itself. A dock that joins or leaves the group in a shipped layout has to be changed
        // here too.
        QTest::newRow("Admin") << "Admin"
                               << QStringList{"MainCustomWorkerDock", "hostPropertiesDock"}
                               << "hostPropertiesDock"
                               << QStringList{"PipelineDock", "administrationDock"};
        QTest::newRow("Artist") << "Artist"
                                << QStringList{"MainCustomJobDock", "framesDock",
                                               "jobPropertiesDock"}
                                << "jobPropertiesDock"
                                << QStringList{"jobInternalsDock", "previewDock", "stderrDock",
                                               "stdoutDock", "thumbnailsDock"};
        // The two output docks have places of their own in this layout, so they are missing from
        // the tab group that holds them in the Artist row.
        QTest::newRow("Detailed") << "Detailed"
                                  << QStringList{"MainCustomJobDock", "framesDock",
                                                 "jobPropertiesDock", "stdoutDock", "stderrDock"}
                                  << "jobPropertiesDock"
                                  << QStringList{"jobInternalsDock", "thumbnailsDock"};
        // Here the checked group is that of the two lists: the worker list is a tab beside the job
        // list.
        QTest::newRow("Wrangler") << "Wrangler"
                                  << QStringList{"MainCustomJobDock", "framesDock",
                                                 "jobPropertiesDock"}
                                  << "MainCustomJobDock" << QStringList{"MainCustomWorkerDock"};
    }

    void applyBuiltIn()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, visible);
        QFETCH(QString, tabbedDock);
        QFETCH(QStringList, tabbedWith);
        const auto window = makeWindow();
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Taken once the window is on the screen, since the window system may still adjust its
        // place and size while showing it.
        const QRect before = window->geometry();
        window->switchLayout(ui::BUILT_IN_LAYOUT_CONTEXT, name);
        QCOMPARE(window->geometry(), before);
        // isHidden() asks whether the dock was closed, so a dock that merely lies behind another
        // tab still counts as shown.
        for (const QString& shown : visible)
            QVERIFY2(!dock(window.get(), shown)->isHidden(), qPrintable(shown));
        QCOMPARE(tabGroup(window.get(), tabbedDock), tabbedWith);
        QVERIFY(dock(window.get(), QStringLiteral("consoleDock"))->isHidden());
        QVERIFY(dock(window.get(), QStringLiteral("logDock"))->isHidden());
    }

    void stateBlock()
    {
        const auto window = makeWindow();
        framesHeader(window.get())->resizeSection(1, 77);
        const QList<QByteArray> blocks = blocksOf(window->saveLayoutState());
        // One block for the window state and one header block for each of the five trees in the
        // order of WindowState::fixedTrees() make 6. Index 2 is therefore the frames tree, whose
        // header has sections thanks to the model set in makeWindow().
        QCOMPARE(blocks.size(), 6);
        QVERIFY(!blocks.at(0).isEmpty());
        QVERIFY(!blocks.at(2).isEmpty());

        // A block with the window state alone rearranges docks and leaves headers alone.
        const auto other = makeWindow();
        dock(other.get(), QStringLiteral("stdoutDock"))->hide();
        QByteArray partial;
        QDataStream stream(&partial, QIODevice::WriteOnly);
        // A list with a single entry stands for the window state without headers. The version
        // number 0 has to match the one used for restoring, because QMainWindow refuses a state
        // saved under another version.
        stream << QList<QByteArray>{other->saveState(0)};
        // Moves the width away from the 77 saved above. Still finding 55 after the restore proves
        // that no header was touched.
        framesHeader(window.get())->resizeSection(1, 55);
        window->restoreLayoutState(partial);
        QVERIFY(dock(window.get(), QStringLiteral("stdoutDock"))->isHidden());
        QCOMPARE(framesHeader(window.get())->sectionSize(1), 55);

        // Unreadable bytes restore nothing.
        window->restoreLayoutState(QByteArray("\xff\xff", 2));
        // A QDataStream list begins with a four-byte count, so two bytes end the read before any
        // block comes out.
        QCOMPARE(framesHeader(window.get())->sectionSize(1), 55);
        window->restoreLayoutState(window->saveLayoutState());
    }

    void windowSettingsRoundTrip()
    {
        // The theme menu is filled from the plugin folders, so the paths have to be set before
        // loadThemes() runs.
        config::ConfigManager::get(ADDITIONAL_PLUGIN_PATHS)
            ->setValue(
                QStringList{qEnvironmentVariable("VORNUI_RESOURCES") + QStringLiteral("/plugins")});
        const auto settings = config::InternalConfigManager::settings();
        // Entries from earlier windows would add keys to the map, which is later expected to hold
        // "jobs" alone.
        settings->remove(QStringLiteral("CUSTOM_DOCK_GEOMETRIES"));

        auto first = makeWindow();
        first->loadThemes();
        const QList<QAction*> themes =
            first->findChild<QMenu*>(QStringLiteral("menuTheme"))->actions();
        QVERIFY(themes.size() >= 2);
        themes.last()->trigger();
        const QString theme = themes.last()->text();
        first->setGeometry(40, 50, 900, 640);
        dock(first.get(), QStringLiteral("stdoutDock"))->hide();
        first->addDockWidget(Qt::LeftDockWidgetArea,
                             dock(first.get(), QStringLiteral("hostPropertiesDock")));
        framesHeader(first.get())->resizeSection(1, 123);
        framesHeader(first.get())->hideSection(2);
        // An additional list named like a fixed tree keeps its own header state.
        auto* extra = first->addCustomWorkerDock(QStringLiteral("jobs"), true);
        // Column 0 is fitted to the grouping after every fetch; the others keep their widths.
        extra->treeView()->header()->resizeSection(1, 211);
        // Saved by an explicit call, because this window never read the stored settings and its
        // destruction is not relied on to write them.
        first->saveWindowSettings();
        QCOMPARE(settings->value(QStringLiteral("STATE_THEME")).toString(), theme);
        // The second argument asks for the key of an additional list. That keeps this dock's
        // header apart from the fixed tree that is also called "jobs".
        QVERIFY(settings->contains(VornUIMainWindow::treeStateKey("jobs", true)));
        const QVariantMap stored =
            settings->value(QStringLiteral("CUSTOM_DOCK_GEOMETRIES")).toMap();
        // The map has one entry for each additional dock, keyed by its name. The entry's Type
        // later decides the kind passed to the dock creator.
        QCOMPARE(stored.keys(), QStringList{"jobs"});
        QCOMPARE(stored.value("jobs").toMap().value("Type").toString(), QStringLiteral("worker"));
        QVERIFY(stored.value("jobs").toMap().contains("LevelState"));
        const QSize size = first->size();
        first.reset();

        const auto second = makeWindow();
        QStringList created;
        // Takes the place of the window's own way of making additional lists. The restore passes
        // the stored kind and name and gets back a dock that already belongs to the window.
        second->setAdditionalDockCreator([&](const QString& kind, const QString& name) {
            created << kind + ":" + name;
            auto* made = new ui::widget::CustomModelViewDock(second.get());
            made->setup(name, kind,
                        {QStringLiteral("Name"), QStringLiteral("State"), QStringLiteral("Pool")},
                        [] { return type::VornItemModelData(); }, {});
            // Starts out floating on the right, so finding it docked afterwards shows that the
            // stored arrangement was applied to it.
            made->setFloating(true);
            second->addDockWidget(Qt::RightDockWidgetArea, made);
            return made;
        });
        // The additional dock has to exist before the window state is applied, because QMainWindow
        // finds the docks to arrange by their object names.
        second->restoreWindowSettings();
        // Exactly one call is expected, with the kind and the name as they were stored.
        QCOMPARE(created, QStringList{"worker:jobs"});
        QCOMPARE(second->size(), size);
        QVERIFY(dock(second.get(), QStringLiteral("stdoutDock"))->isHidden());
        QCOMPARE(second->dockWidgetArea(dock(second.get(), QStringLiteral("hostPropertiesDock"))),
                 Qt::LeftDockWidgetArea);
        QCOMPARE(framesHeader(second.get())->sectionSize(1), 123);
        QVERIFY(framesHeader(second.get())->isSectionHidden(2));
        auto* restored = second->findChild<ui::widget::CustomModelViewDock*>("jobs");
        QVERIFY(restored);
        QVERIFY(!restored->isFloating());
        QCOMPARE(restored->treeView()->header()->sectionSize(1), 211);
    }

    void saveToFolder()
    {
        useDatabase(false);
        const auto window = makeWindow();
        const QString name = PREFIX + "L1";
        // An empty text means the layout was saved; otherwise the returned text is a warning, as
        // in unwritableFolder().
        QCOMPARE(window->saveLayoutUnderName(name), QString());
        const QString geo = layoutsFolder() + "/" + name + ".geo";
        const QString sta = layoutsFolder() + "/" + name + ".sta";
        QVERIFY(QFile::exists(geo));
        QFile state(sta);
        QVERIFY(state.open(QIODevice::ReadOnly));
        // The .sta file holds the same six blocks that stateBlock() takes apart.
        QCOMPARE(blocksOf(state.readAll()).size(), 6);
        // Closed here because the same QFile object is opened again after the second save, to read
        // the new contents.
        state.close();

        // The same name again replaces the pair and the listed layout.
        dock(window.get(), QStringLiteral("stderrDock"))->hide();
        QCOMPARE(window->saveLayoutUnderName(name), QString());
        QVERIFY(state.open(QIODevice::ReadOnly));
        // Nothing in the window changes between the save and this call, so the bytes must be
        // equal. A leftover of the first save would still have the stderr dock shown.
        QCOMPARE(state.readAll(), window->saveLayoutState());
        QCOMPARE(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).count(name), 1);

        // Reads the list anew from the folder, which shows that the name comes from the files and
        // not just from memory.
        LayoutManager::reloadUserLayouts();
        QCOMPARE(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT), QStringList{name});

        window->removeLayouts({name});
        QVERIFY(!QFile::exists(geo));
        QVERIFY(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).isEmpty());
    }

    void unsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        // Seen from Desktop/Layouts this name leads to Desktop/outside, which is why the slot
        // below looks for Desktop/outside.geo.
        QTest::newRow("parent") << "../outside";
        QTest::newRow("dot-dot") << "..";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("backslash") << "a\\b";
    }

    void unsafeNames()
    {
        QFETCH(QString, name);
        useDatabase(false);
        const auto window = makeWindow();
        // A refused name yields a warning and, unlike a layout that merely could not be written,
        // does not get into the list.
        QVERIFY(!window->saveLayoutUnderName(name).isEmpty());
        QVERIFY(!LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(name));
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("Desktop/outside.geo"))));
    }

    void unwritableFolder()
    {
        useDatabase(false);
        // A file where the folder should be: nothing can be written there, even as root.
        QDir(layoutsFolder()).removeRecursively();
        QFile blocker(layoutsFolder());
        // Opening for writing creates the file. Its parent folder Desktop must exist for that;
        // saveToFolder(), which runs earlier, leaves it behind.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto window = makeWindow();
        const QString name = PREFIX + "L2";
        const QString warning = window->saveLayoutUnderName(name);
        // Removed before the checks, since a failing check leaves the slot at once and the file
        // would keep blocking the folder for later cases.
        QVERIFY(blocker.remove());
        QVERIFY(warning.contains(name));
        QVERIFY(!QFile::exists(layoutsFolder() + "/" + name + ".geo"));
        // Usable for this session, gone after a reload.
        QVERIFY(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(name));
        // The layout is held in memory, so it can be applied although no file exists.
        window->switchLayout(ui::USER_LAYOUT_CONTEXT, name);
        LayoutManager::reloadUserLayouts();
        QVERIFY(!LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(name));
    }

    void saveToDatabase()
    {
        useDatabase(true);
        const auto window = makeWindow();
        const QString name = PREFIX + "L1";
        QCOMPARE(window->saveLayoutUnderName(name), QString());
        // Makes the second save differ from the first, so that the comparison further down can
        // tell which of the two was kept.
        dock(window.get(), QStringLiteral("previewDock"))->hide();
        QCOMPARE(window->saveLayoutUnderName(name), QString());
        QVERIFY(!QFile::exists(layoutsFolder() + "/" + name + ".geo"));
        QList<preference::LayoutRecord> rows;
        // The account may own other layouts too, so just the rows with the test's name are
        // counted. Two would mean that the second save added a row instead of replacing one.
        for (const auto& row : preference::PreferenceManager::layouts(util::currentUserName())) {
            if (row.name == name)
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        // The store keeps the state as Base64 text, so it is decoded before being compared with
        // the window's current bytes.
        QCOMPARE(QByteArray::fromBase64(rows.first().state), window->saveLayoutState());
        LayoutManager::reloadUserLayouts();
        QVERIFY(LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(name));
        window->removeLayouts({name});
        QVERIFY(!LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(name));
        useDatabase(false);
    }

    // The dialog lists the account's stored layouts; the ones chosen together are removed after
    // the confirmation.
    void removeLayoutsThroughTheDialog()
    {
        useDatabase(true);
        const auto window = makeWindow();
        const QStringList names{PREFIX + "L1", PREFIX + "L2"};
        for (const QString& name : names)
            QCOMPARE(window->saveLayoutUnderName(name), QString());
        // Filled in the dialog's handler but checked after it, because a failing QVERIFY inside
        // the lambda would leave only the lambda and not the test.
        QStringList offered;
        // Prepared before removeLayoutsDialog() is called, since that call does not return until
        // the modal dialog has been answered.
        listdocktest::answerNextModal<ui::dialog::RemoveLayoutDialog>([&](auto* dialog) {
            for (int row = 0; row < dialog->layoutList()->count(); ++row)
                offered << dialog->layoutList()->item(row)->text();
            // first() needs a match, which the two saves above provide. Both rows are selected, so
            // a single confirmation covers both names.
            for (const QString& name : names)
                dialog->layoutList()->findItems(name, Qt::MatchExactly).first()->setSelected(true);
            // The answer to the confirmation has to be waiting before accept(), because the
            // message box that follows blocks in the same way.
            listdocktest::answerNextModal<QMessageBox>(
                [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            dialog->accept();
        });
        window->removeLayoutsDialog();
        QVERIFY(offered.contains(names.at(0)) && offered.contains(names.at(1)));
        QStringList stored;
        // Asks the store directly, so the removal is proved there as well as in the list
        // LayoutManager holds.
        for (const auto& row : preference::PreferenceManager::layouts(util::currentUserName()))
            stored << row.name;
        QVERIFY(!stored.contains(names.at(0)) && !stored.contains(names.at(1)));
        QVERIFY(!LayoutManager::layoutNames(ui::USER_LAYOUT_CONTEXT).contains(names.at(0)));
        useDatabase(false);
    }

    void layoutsMenu()
    {
        const auto window = makeWindow();
        window->buildLayoutsMenu();
        QStringList texts;
        for (const QAction* action :
             window->findChild<QMenu*>(QStringLiteral("menuLayout"))->actions())
            texts << action->text();
        // Section headings are actions with a text too: one heading and four names fill places 0
        // to 4, and the next heading is at 5.
        QCOMPARE(texts.mid(0, 5),
                 QStringList({"Built-in Layouts", "Admin", "Artist", "Detailed", "Wrangler"}));
        QCOMPARE(texts.mid(5, 1), QStringList{"User Layouts"});
        // Counted from the end, because the number of user layouts in between is not fixed.
        QCOMPARE(texts.mid(texts.size() - 3),
                 QStringList({"Tools", "Save Layout", "Remove Layout(s)"}));
    }

    void defaultGeometry()
    {
        // The height 832 is 80 percent of 1040, and the width 1414 is about 1.7 times that height.
        // The corner centres the window: (1920 - 1414) / 2 = 253 and (1040 - 832) / 2 = 104.
        QCOMPARE(VornUIMainWindow::defaultGeometry(QRect(0, 0, 1920, 1040)),
                 QRect(253, 104, 1414, 832));
    }

    void removalQuestion_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QStringList{"A"} << "Remove layout?"
                             << "Removing layout A";
        QTest::newRow("two") << QStringList{"A", "B"} << "Remove layouts?"
                             << "Removing layouts A, B";
    }

    void removalQuestion()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The wording is built apart from the message box, so it can be checked without opening
        // one.
        const auto question = VornUIMainWindow::layoutRemovalQuestion(names);
        QCOMPARE(question.title, title);
        QCOMPARE(question.text, text);
        QCOMPARE(question.informativeText, QStringLiteral("Are you sure?"));
        // The key is the same for one layout and for several, although title and text differ.
        QCOMPARE(question.key, QStringLiteral("showDialog/VORNUI_REMOVE_LAYOUTS"));
    }

    void aboutText()
    {
        const QStringList lines = VornUIMainWindow::aboutText().split('\n');
        // The version is written out here, so this line has to change along with the program's
        // version.
        QCOMPARE(lines.mid(0, 2), QStringList({"Vorn UI (7.5-1)", QString()}));
        // After the title and the blank line each line must contain " - "; even an empty line at
        // the end would fail.
        for (const QString& line : lines.mid(2))
            QVERIFY2(line.contains(" - "), qPrintable(line));
    }

    void pluginDirectoryText()
    {
        const auto window = makeWindow();
        const auto paths = config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS);
        // Without additional paths the action keeps its singular text.
        paths->setValue(QStringList());
        window->applyPluginDirectoryPaths(paths.get());
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("openPluginDirectoryAction"))->text(),
                 QStringLiteral("Open Plugin Directory..."));
        // A single additional path is enough for the plural text. The backslashes matter to the
        // last check of this slot.
        paths->setValue(QStringList{"C:\\studio\\plugins"});
        window->applyPluginDirectoryPaths(paths.get());
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("openPluginDirectoryAction"))->text(),
                 QStringLiteral("Open Plugin Directories..."));
        // Applying the paths also writes them back to the setting, with forward slashes in place
        // of backslashes.
        QCOMPARE(paths->value().toStringList(), QStringList{"C:/studio/plugins"});
    }

    void supervisorTimeout()
    {
        const auto timeout = config::ConfigManager::get(VORN_SUPERVISOR_TIMEOUT);
        // The override belongs to the client library and not to a window, so it is remembered here
        // and put back at the end.
        const int32_t before = vn_client_timeout_override();
        // Zero means that no timeout is set, and the library's current override must stay as it
        // was.
        timeout->setValue(0);
        VornUIMainWindow::applySupervisorTimeout(timeout.get());
        QCOMPARE(vn_client_timeout_override(), before);
        timeout->setValue(2.5);
        VornUIMainWindow::applySupervisorTimeout(timeout.get());
        // The setting is in seconds and the library counts milliseconds: 2.5 * 1000 = 2500.
        QCOMPARE(vn_client_timeout_override(), 2500);
        vn_set_client_timeout(before);
    }

    void fontSize()
    {
        const auto window = makeWindow();
        const auto size = config::ConfigManager::get(UI_FONT_SIZE);
        const int current = QApplication::font().pointSize();
        // Relative to the current size, so the value is sure to differ and the change is really
        // carried out, whatever font the machine uses.
        size->setValue(current + 3);
        window->applyFontSize(size.get());
        QCOMPARE(QApplication::font().pointSize(), current + 3);
        QCOMPARE(config::InternalConfigManager::fixedFont().pointSize(), current + 3);
        QCOMPARE(
            window->findChild<QWidget*>(QStringLiteral("stdoutBookmarkText"))->font().pointSize(),
            current + 3);
        // The same size again changes nothing.
        QFont marked = QApplication::font();
        // Bold serves as a marker: a second call that set a fresh font would lose it.
        marked.setBold(true);
        QApplication::setFont(marked);
        window->applyFontSize(size.get());
        QVERIFY(QApplication::font().bold());
        // The application font is shared by the cases that follow, so weight and size are put
        // back.
        QFont plain = marked;
        plain.setBold(false);
        plain.setPointSize(current);
        QApplication::setFont(plain);
    }

    void unreadableWindowState()
    {
        const auto settings = config::InternalConfigManager::settings();
        // The geometry is valid and just the window state is not, so the fallback is caused by the
        // state alone.
        settings->setValue(QStringLiteral("STATE_GEOMETRY"),
                           makeWindow()->saveGeometry().toBase64());
        settings->setValue(QStringLiteral("STATE_WINDOW"), QByteArray("not a state").toBase64());
        const auto window = makeWindow();
        // A new window shows the console, so finding it hidden after the restore can be put down
        // to the default layout.
        QVERIFY(!dock(window.get(), QStringLiteral("consoleDock"))->isHidden());
        window->restoreWindowSettings();
        // The shipped default took over.
        QVERIFY(dock(window.get(), QStringLiteral("consoleDock"))->isHidden());
        QVERIFY(!dock(window.get(), QStringLiteral("MainCustomJobDock"))->isHidden());
    }

    // Each side's tab position is replaced; "Outer Sides" only adds vertical tabs, and the
    // next plain choice takes them away again.
    void panelTabPosition()
    {
        const auto window = makeWindow();
        const auto position = config::ConfigManager::get(UI_PANEL_TAB_POSITION);
        const QVariant before = position->value();
        const QStringList choices = before.value<ChoiceValue>().first;
        const auto choose = [&](const QString& choice) {
            // The setting holds the possible choices together with the chosen one, so the full
            // list is handed back along with each new choice.
            position->setValue(QVariant::fromValue(ChoiceValue(choices, choice)));
            window->applyPanelTabPosition();
        };
        // The options expected whenever vertical tabs are not asked for.
        const auto plain = QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks;
        choose(QStringLiteral("Left"));
        for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea,
                                        Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea})
            QCOMPARE(window->tabPosition(area), QTabWidget::West);
        QCOMPARE(window->dockOptions(), plain);
        choose(QStringLiteral("Outer Sides"));
        // Still West from the choice "Left" above, because "Outer Sides" sets no position for this
        // area.
        QCOMPARE(window->tabPosition(Qt::BottomDockWidgetArea), QTabWidget::West);
        QCOMPARE(window->dockOptions(), plain | QMainWindow::VerticalTabs);
        choose(QStringLiteral("Top"));
        QCOMPARE(window->tabPosition(Qt::RightDockWidgetArea), QTabWidget::North);
        QCOMPARE(window->dockOptions(), plain);
        position->setValue(before);
    }

    // A theme in two plugin roots is listed twice; the later root's sheet is the one kept.
    void themeInTwoRoots()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        // The folders are passed by pointer because a QTemporaryDir cannot be copied into the
        // list.
        for (const auto& [folder, colour] :
             {std::pair<const QTemporaryDir*, QString>{&first, "#111111"}, {&second, "#222222"}}) {
            QVERIFY(QDir().mkpath(folder->filePath("themes")));
            QFile sheet(folder->filePath("themes/Twice.qss"));
            QVERIFY(sheet.open(QIODevice::WriteOnly));
            sheet.write(QStringLiteral("QLabel { color: %1; }").arg(colour).toUtf8());
        }
        const auto paths = config::ConfigManager::get(ADDITIONAL_PLUGIN_PATHS);
        const QVariant before = paths->value();
        paths->setValue(QStringList{first.path(), second.path()});
        const auto window = makeWindow();
        window->loadThemes();
        // The sheets have been listed by now, so the setting can go back before the checks, which
        // could leave the slot early.
        paths->setValue(before);
        QStringList listed;
        for (const QAction* action :
             window->findChild<QMenu*>(QStringLiteral("menuTheme"))->actions())
            listed << action->text();
        QCOMPARE(listed.count(QStringLiteral("Twice")), 2);
        // Both entries carry the same name, so choosing by name has to settle on one sheet:
        // #222222 from the second root.
        ui::ThemeManager::instance()->setTheme(QStringLiteral("Twice"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#222222")));
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("#111111")));
        // The style sheet covers the whole application and would colour the windows of later
        // cases.
        qApp->setStyleSheet(QString());
    }

    void searchTerms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("joined");
        QTest::newRow("comma") << "user=ann , status=running"
                               << ","
                               << "user=ann,status=running";
        // A separator that means something in a pattern is still just text.
        QTest::newRow("pipe") << "a | b|c"
                              << "|"
                              << "a|b|c";
        // Read as a pattern, "." would match any character. The blank inside "b x" stays, since
        // only blanks next to a separator are dropped.
        QTest::newRow("dot") << "a . b x"
                             << "."
                             << "a.b x";
    }

    void searchTerms()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, joined);
        QCOMPARE(VornUIMainWindow::joinSearchTerms(text, separator), joined);
    }

    // The state without the window: a bare main window with the form, no list docks.
    void stateWithoutTheWindow()
    {
        // Declared before the state object, which is given pointers to both host and form and is
        // therefore destroyed before them.
        QMainWindow host;
        ui::Ui::VornUIMainWindow form;
        form.setupUi(&host);
        delete host.takeCentralWidget();
        ui::window::WindowState state(&host, &form);
        form.framesTree->setModel(new QStandardItemModel(0, 4, &host));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        const auto trees = state.fixedTrees();
        QStringList names;
        for (const auto& tree : trees)
            names << tree.first;
        // The order matters as well as the names, because the header blocks of a saved layout are
        // told apart by their position alone.
        QCOMPARE(names,
                 (QStringList{"jobs", "frames", "instances", "workers", "running_instances"}));
        QVERIFY(!trees.at(0).second); // no list docks told
        QCOMPARE(trees.at(1).second, form.framesTree);
        QCOMPARE(trees.at(2).second, form.instancesTree);

        // One block carries the dock arrangement and the header states.
        form.framesTree->setColumnHidden(2, true);
        form.logDock->hide();
        // Taken with column 2 and the log dock hidden. Both are shown again before the restore, so
        // only the saved block can hide them.
        const QByteArray saved = state.saveLayoutState();
        form.framesTree->setColumnHidden(2, false);
        form.logDock->show();
        state.restoreLayoutState(saved);
        QVERIFY(form.framesTree->isColumnHidden(2));
        QVERIFY(form.logDock->isHidden());
        // A block that does not read leaves the window as it is.
        form.framesTree->setColumnHidden(2, false);
        // The first four bytes, "not ", read as a count of 0x6E6F7420, far more entries than the
        // remaining bytes can supply, so the read fails.
        state.restoreLayoutState(QByteArray("not a layout"));
        QVERIFY(!form.framesTree->isColumnHidden(2));

        // A new font size goes to the panes through the state's signal.
        QSignalSpy applied(&state, &ui::window::WindowState::fontSizeApplied);
        const auto size = config::ConfigManager::get(UI_FONT_SIZE);
        const QFont before = QApplication::font();
        size->setValue(before.pointSize() + 2);
        state.applyFontSize(size.get());
        QCOMPARE(applied.count(), 1);
        // The signal carries the font first and its point size second, and both must give the new
        // size.
        QCOMPARE(applied.at(0).at(1).toInt(), before.pointSize() + 2);
        QCOMPARE(applied.at(0).at(0).value<QFont>().pointSize(), before.pointSize() + 2);
        state.applyFontSize(size.get());
        QCOMPARE(applied.count(), 1); // the same size again changes nothing
        size->setValue(before.pointSize());
        QApplication::setFont(before);
    }

    // The administrator's panes exist for an administrator only; the Panels menu toggles them.
    void administrationPanesFollowTheRights_data()
    {
        QTest::addColumn<bool>("isAdmin");
        QTest::newRow("administrator") << true;
        QTest::newRow("artist") << false;
    }

    void administrationPanesFollowTheRights()
    {
        QFETCH(bool, isAdmin);
        QMainWindow host;
        ui::Ui::VornUIMainWindow form;
        form.setupUi(&host);
        ui::window::WindowState state(&host, &form);
        // A QPointer turns null when its object is deleted. Keeping one outside the form tells a
        // deleted dock from a form pointer that was merely cleared.
        QPointer<QDockWidget> administration = form.administrationDock;
        QPointer<QMenu> menu = form.menuAdministration;
        state.setUpAdministrationPanes(isAdmin);
        // No event loop runs in between, so for an artist the panes must be deleted at once and
        // not by deleteLater().
        QCOMPARE(!administration.isNull(), isAdmin);
        QCOMPARE(!menu.isNull(), isAdmin);
        // The form's own pointer must be cleared too, so that code testing it does not reach a
        // deleted dock.
        QCOMPARE(form.administrationDock != nullptr, isAdmin);
        QStringList toggles;
        for (const QAction* action : form.menuPanels->actions())
            toggles << action->text();
        QCOMPARE(toggles.contains(QStringLiteral("Administration")), isAdmin);
        // The pipeline dock needs the central store, so without it the dock is gone for an
        // administrator as well.
        if (!config::InternalConfigManager::useCentralizedPreferences())
            QVERIFY(!form.pipelineDock);
    }
};

// Creates a full QApplication, which the widgets, fonts and style sheets used above depend on.
QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
