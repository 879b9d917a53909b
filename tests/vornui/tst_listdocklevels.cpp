// The list dock's levels and presets against the real preference database and the stand-in
// farm: presets added, updated and kept on Cancel; only the user's own Python level functions;
// a Python level grouping the live list; the level configuration dialog's renames.
#include "../preference/PreferenceStoreFixture.h"
#include "../vornfarm/ClientFixture.h"

#include "ListDockFixture.h"

#include "config/InternalConfigManager.h"
#include "model/ColumnCatalogue.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "supervisor/RecordScripting.h"
#include "ui/dialog/ConfigureCustomTreeLevelsDialog.h"
#include "ui/widget/CodeEditor.h"
#include "ui/widget/ListDockLevels.h"
#include "util/PythonModules.h"

#include <QComboBox>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using listdocktest::answerNextModal;
using preference::PreferenceManager;
using preference::TreeModelPreset;
using ui::widget::CustomModelViewDock;

using NotedChoosers = QList<QPair<int, QString>>;
// QTest::addColumn and QFETCH carry the value through a QVariant, which needs the type registered.
// The alias is required because the comma inside QPair<int, QString> would split the macro's
// single argument in two.
Q_DECLARE_METATYPE(NotedChoosers)

namespace {

// The dock, the stored rows and storedPresets() must agree on this kind, or the rows written by a
// test would not be among those it reads back.
const QString KIND = QStringLiteral("job");

QString me()
{
    return ::util::currentUserName();
}

// Reads the store itself rather than the dock, so a test sees what was really saved. The map sorts
// by name, which makes comparisons independent of row order; two rows with exactly the same name
// would collapse into one entry.
QMap<QString, QStringList> storedPresets()
{
    QMap<QString, QStringList> presets;
    for (const TreeModelPreset& preset : PreferenceManager::treeModelPresets(me(), KIND))
        presets.insert(preset.name, preset.state);
    return presets;
}

// Arms an answer for a name dialog that is not open yet, so it has to be called before
// addPresetForCurrentStructure(). The arguments are captured by value because the answer runs
// after this function has returned.
void typePresetName(const QString& name, bool cancel = false)
{
    answerNextModal<QInputDialog>([name, cancel](QInputDialog* input) {
        input->setTextValue(name);
        if (cancel)
            input->reject();
        else
            input->accept();
    });
}

// The box must offer the given standard button, as button() returns null otherwise. The string
// behind text has to outlive the call that opens the box; it is filled before the click because
// the click closes the box.
void answerWarning(QMessageBox::StandardButton button, QString* text)
{
    answerNextModal<QMessageBox>([button, text](QMessageBox* box) {
        *text = box->text();
        box->button(button)->click();
    });
}

} // namespace

// The tests share one farm and one job count, set up once, while the database rows belong to a
// single test and are deleted after it. A new test therefore stores the presets and functions it
// needs itself and must not change the number of jobs.
class TestListDockLevels : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<vornfarm::Farm> m_farm;
    farmtest::LoopbackClient m_client;
    // Counted once in initTestCase(); jobDock() waits for exactly this number of rows, and the
    // grouping tests compare against it.
    int m_farmJobs = 0;

    // Deletes the presets and level functions of the current account and of the fixed name
    // someone_else, leaving other accounts alone. A test that writes under a further name has to
    // add it here. The second statement runs only if the first succeeded, and the result is false
    // if either fails.
    bool clearMyRows()
    {
        return testcluster::exec(QStringLiteral("DELETE FROM tree_model_presets WHERE "
                                                "lower(username) IN (?, 'someone_else')"),
                                 {me()}) &&
               testcluster::exec(QStringLiteral("DELETE FROM tree_model_level_functions WHERE "
                                                "lower(username) IN (?, 'someone_else')"),
                                 {me()});
    }

    // Builds a dock and returns it once the farm's jobs have arrived. Tests that need stored
    // presets or level functions write them before calling this, so that the dock finds them
    // during its setup.
    std::unique_ptr<CustomModelViewDock> jobDock()
    {
        auto dock = std::make_unique<CustomModelViewDock>();
        dock->setup(QStringLiteral("Jobs"), KIND, listdocktest::jobColumns(),
                    listdocktest::fetchFarmJobs, {});
        // The QTRY macro contains a bare return, which does not compile in a function returning a
        // pointer, hence the void lambda. It keeps the event loop running while it polls for up to
        // ten seconds. On timeout the failure is recorded, but the dock is still returned.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), m_farmJobs, 10000);
        }();
        return dock;
    }

private slots:
    // The order matters: the scripting types are registered before Python starts, and the store is
    // pointed at the test cluster before instance() is first asked for here. A failed check ends
    // this function early, and QtTest then runs none of the tests.
    void initTestCase()
    {
        type::registerScriptingTypes();
        python::PythonEnvironment::start();
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 "the store cannot reach the test cluster");
        // Removes rows left by an earlier run that ended before its cleanup().
        QVERIFY(clearMyRows());

        vornfarm::Options options = farmtest::testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        m_farm = farmtest::startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        m_farmJobs = listdocktest::fetchFarmJobs().size();
        // With no jobs an empty dock would satisfy jobDock() at once, and the later row counts
        // would prove nothing.
        QVERIFY(m_farmJobs > 1);
    }

    // QtTest calls this after each test function, also after a failed one, and after each data
    // row, so no test inherits rows from the one before.
    void cleanup() { QVERIFY(clearMyRows()); }

    void cleanupTestCase()
    {
        // Ends the farm here instead of at the destruction of the test object, so that it is gone
        // before the interpreter shuts down.
        m_farm.reset();
        python::PythonEnvironment::shutdown();
    }

    // The steps build on each other: the preset "Mine" stored first is the one that the later
    // steps fail to add to, decline to update and finally replace.
    void presetsAreAddedUpdatedAndKeptOnCancel()
    {
        auto dock = jobDock();
        auto* combo = dock->findChild<QComboBox*>(QStringLiteral("presetCombo"));
        auto* addButton = dock->findChild<QToolButton*>(QStringLiteral("addPresetButton"));
        // Without levels there is no structure to save, so the button stays disabled until
        // setLevels() supplies one.
        QVERIFY(!addButton->isEnabled());

        dock->setLevels({"User"});
        QVERIFY(addButton->isEnabled());
        typePresetName(QStringLiteral("Mine"));
        dock->addPresetForCurrentStructure();
        QCOMPARE(storedPresets(), (QMap<QString, QStringList>{{"Mine", {"User"}}}));
        QCOMPARE(combo->currentText(), QStringLiteral("Mine"));

        // A cancelled name or an empty one stores nothing.
        dock->setLevels({"Status", "User"});
        typePresetName(QStringLiteral("Other"), true);
        dock->addPresetForCurrentStructure();
        typePresetName(QString());
        dock->addPresetForCurrentStructure();
        // One check covers both attempts, since a stored preset would show up as an extra key,
        // either "Other" or the empty name.
        QCOMPARE(storedPresets().keys(), QStringList{"Mine"});

        // The same name in another case finds the preset; Cancel keeps it as it was.
        QString asked;
        // One call opens two dialogs in turn, first the name input and then the question. Both
        // answers are armed beforehand and told apart by dialog type.
        typePresetName(QStringLiteral("MINE"));
        answerWarning(QMessageBox::Cancel, &asked);
        dock->addPresetForCurrentStructure();
        // The question quotes the name as typed, "MINE", not the stored "Mine".
        QCOMPARE(asked, QStringLiteral("Preset 'MINE' already exists, would you like to update it "
                                       "with the current structure?"));
        QCOMPARE(storedPresets(), (QMap<QString, QStringList>{{"Mine", {"User"}}}));

        // Yes replaces it: one preset, the current levels.
        typePresetName(QStringLiteral("mine"));
        answerWarning(QMessageBox::Yes, &asked);
        dock->addPresetForCurrentStructure();
        // The preset takes over the new spelling as well as the new levels. QMap keys are
        // case-sensitive, so a leftover "Mine" would appear as a second entry and fail the
        // comparison.
        QCOMPARE(storedPresets(), (QMap<QString, QStringList>{{"mine", {"Status", "User"}}}));
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("mine"));

        // Choosing a preset applies its levels.
        dock->setLevels({});
        // Calls the handler directly, because the combo box may already stand at index 0, and
        // setting the same index again emits no change signal.
        dock->presetChanged(0);
        QCOMPARE(dock->currentLevels(), QStringList({"Status", "User"}));
    }

    void onlyTheUsersOwnLevelFunctionsAreLoaded()
    {
        QVERIFY(PreferenceManager::addTreeModelLevelFunction(
            me(), {QStringLiteral("Own level"), KIND, me(), QStringLiteral("level_name = 'a'")}));
        // Same kind as the row above, so the account is what must keep this function out of the
        // dock.
        QVERIFY(PreferenceManager::addTreeModelLevelFunction(QStringLiteral("someone_else"),
                                                             {QStringLiteral("Foreign level"), KIND,
                                                              QStringLiteral("someone_else"),
                                                              QStringLiteral("level_name = 'b'")}));
        auto dock = jobDock();
        QVERIFY(dock->levelNames().contains(QStringLiteral("Own level")));
        QVERIFY(!dock->levelNames().contains(QStringLiteral("Foreign level")));
        // Built-in columns first, the user's functions after them.
        QCOMPARE(dock->levelNames().first(), buildJobColumnTable().first().first);
        // Holds because the account has just this one function, the rows of earlier tests having
        // been cleared.
        QCOMPARE(dock->levelNames().last(), QStringLiteral("Own level"));
    }

    void pythonLevelChosenInTheChooserGroupsTheLiveList()
    {
        QVERIFY(PreferenceManager::addTreeModelLevelFunction(
            me(), {QStringLiteral("Status in capitals"), KIND, me(),
                   QStringLiteral("level_name = job.status().upper()")}));
        auto dock = jobDock();
        QMetaObject::invokeMethod(dock->findChild<QToolButton*>(QStringLiteral("addLevelButton")),
                                  "released");
        // A fresh chooser shows the first level name.
        QCOMPARE(dock->currentLevels(), QStringList{dock->levelNames().first()});
        // The preset combo box is a QComboBox too, so this relies on the newly added chooser
        // coming last among the dock's children.
        auto* chooser = dock->findChildren<QComboBox*>().last();
        chooser->setCurrentText(QStringLiteral("Status in capitals"));
        QCOMPARE(dock->currentLevels(), QStringList{"Status in capitals"});

        // Works out the expected groups from the raw rows, doing in C++ what the level does in
        // Python. The set merges equal statuses: jobs with failed, failed and complete give FAILED
        // and COMPLETE.
        QSet<QString> statuses;
        for (const auto& row : listdocktest::fetchFarmJobs())
            statuses.insert(row.values.value(2).toString().toUpper());
        QStringList groups = listdocktest::topLevelTexts(*dock);
        QStringList expected = statuses.values();
        // Group rows carry their size: "FAILED (3)".
        groups.replaceInStrings(QRegularExpression(QStringLiteral(" \\(\\d+\\)$")), QString());
        // A QSet has no defined order, so both lists are sorted before they are compared.
        groups.sort();
        expected.sort();
        QCOMPARE(groups, expected);
        // Grouping must neither lose a job nor show one twice.
        QCOMPARE(listdocktest::shownRecords(*dock).size(), m_farmJobs);
    }

    // A chooser is noted as its index in the name list and the name it showed. The name decides
    // when it still exists; the index is just the fallback.
    void configureRenameMapping_data()
    {
        QTest::addColumn<NotedChoosers>("choosers");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<QStringList>("renamed");
        const QStringList names{"ID", "Status", "Mine"};
        // Both names are still in the list, so the indexes play no part and no rename is reported.
        QTest::newRow("names that exist stay") << NotedChoosers{{1, "Status"}, {2, "Mine"}} << names
                                               << QStringList{"Status", "Mine"} << QStringList{};
        // "Old" is not in the list, and index 2 of ID, Status, Mine is "Mine".
        QTest::newRow("a vanished name takes the one at its index")
            << NotedChoosers{{2, "Old"}} << names << QStringList{"Mine"} << QStringList{"Old=Mine"};
        // Index 7 is cut to the last one, 2, which gives "Mine". "ID" exists and stays, and the
        // levels keep the order of the choosers, not that of the names.
        QTest::newRow("an index past the end is clamped")
            << NotedChoosers{{7, "Gone"}, {0, "ID"}} << names << QStringList{"Mine", "ID"}
            << QStringList{"Gone=Mine"};
    }

    void configureRenameMapping()
    {
        QFETCH(NotedChoosers, choosers);
        QFETCH(QStringList, names);
        QFETCH(QStringList, levels);
        QFETCH(QStringList, renamed);
        const ui::widget::LevelRemap remap = ui::widget::remapLevels(choosers, names);
        QCOMPARE(remap.levels, levels);
        QStringList pairs;
        // No data row expects more than one rename, so the iteration order of the map does not
        // affect the comparison.
        for (auto it = remap.renames.cbegin(); it != remap.renames.cend(); ++it)
            pairs.append(it.key() + QLatin1Char('=') + it.value());
        QCOMPARE(pairs, renamed);
    }

    // Renaming a level function in the dialog moves the choosers and every preset naming it.
    void configureDialogRenamesLevelsAndPresets()
    {
        QVERIFY(PreferenceManager::addTreeModelLevelFunction(
            me(), {QStringLiteral("Old"), KIND, me(), QStringLiteral("level_name = 'x'")}));
        QVERIFY(PreferenceManager::addTreeModelPreset(me(), {"Uses old", KIND, {"Status", "Old"}}));
        QVERIFY(PreferenceManager::addTreeModelPreset(me(), {"Plain", KIND, {"User"}}));
        auto dock = jobDock();
        dock->setLevels({"User", "Old"});

        answerNextModal<ui::dialog::ConfigureCustomTreeLevelsDialog>([](auto* dialog) {
            QCOMPARE(dialog->presetList()->count(), 2);
            // Built-in columns carry no code and are not offered.
            QCOMPARE(dialog->levelFunctionList()->count(), 1);
            QListWidgetItem* item = dialog->levelFunctionList()->item(0);
            dialog->levelFunctionList()->setCurrentItem(item);
            // Making the item current must load its code into the editor.
            QCOMPARE(dialog->codeEditor()->toPlainText(), QStringLiteral("level_name = 'x'"));
            item->setText(QStringLiteral("New"));
            // Emits the list's signal in place of a mouse double click. The new name and the code
            // must both come through it unchanged, as the stored row shows later.
            dialog->levelFunctionList()->itemDoubleClicked(item);
            dialog->accept();
        });
        dock->configureLevels();

        const auto stored = PreferenceManager::treeModelLevelFunctions(me(), KIND);
        // Still one row: the rename replaced "Old" instead of storing "New" beside it.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("New"));
        QCOMPARE(stored.first().python, QStringLiteral("level_name = 'x'"));
        // The preset naming the function is rewritten from Status, Old to Status, New, while the
        // one that does not mention it keeps its levels.
        QCOMPARE(storedPresets(), (QMap<QString, QStringList>{{"Uses old", {"Status", "New"}},
                                                              {"Plain", {"User"}}}));
        // The dialog reported a change of presets: the first one is applied.
        auto* combo = dock->findChild<QComboBox*>(QStringLiteral("presetCombo"));
        QCOMPARE(combo->currentIndex(), 0);
        // Compared with the levels held by the combo box entry, not with a literal, so the test
        // does not depend on which of the two presets comes first.
        QCOMPARE(dock->currentLevels(), combo->itemData(0).toStringList());
        QVERIFY(dock->levelNames().contains(QStringLiteral("New")));
        QVERIFY(!dock->levelNames().contains(QStringLiteral("Old")));
    }

    void dialogScreenshot()
    {
        const QString code = QStringLiteral("level_name = job.status().upper()\n");
        // Built directly from literal lists, without a dock or stored rows, so the picture does
        // not depend on the database.
        ui::dialog::ConfigureCustomTreeLevelsDialog dialog(
            {"By user", "Render status"},
            {{"Status", {}}, {"Loud status", {LevelKeyFunction(code), {}}}}, KIND);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
        // Row 0 is "Loud status", although "Status" comes first in the argument: an entry without
        // a function is left out of the list.
        dialog.levelFunctionList()->setCurrentRow(0);
        QCOMPARE(dialog.codeEditor()->toPlainText(), code);
        // Without a main window the editor takes the dialog's two colours.
        QCOMPARE(dialog.codeEditor()->design().background,
                 dialog.palette().color(QPalette::Window));
        QCOMPARE(dialog.codeEditor()->design().text, dialog.palette().color(QPalette::WindowText));
        // The environment variable chooses the folder; without it the pictures go to screenshots
        // below the working directory.
        const QString folder =
            qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        QDir().mkpath(folder);
        // save() returns false when the file cannot be written, so a missing picture fails the
        // test.
        QVERIFY(dialog.grab().save(folder + "/configuretreelevels.png"));
    }

    // The dialog shows and removes only the account's own presets and level functions; its new
    // level functions are named in turn, carry the job template and group the live list.
    void configureDialogAddsAndRemovesTheAccountsOwnRows()
    {
        for (const QString name : {"A", "B", "C"})
            QVERIFY(PreferenceManager::addTreeModelPreset(me(), {name, KIND, {"User"}}));
        // Deliberately shares the name "A" with one of the account's own presets, so that a
        // removal going by name alone would take this row too.
        QVERIFY(PreferenceManager::addTreeModelPreset(QStringLiteral("someone_else"),
                                                      {"A", KIND, {"Status"}}));
        QVERIFY(PreferenceManager::addTreeModelLevelFunction(QStringLiteral("someone_else"),
                                                             {QStringLiteral("Foreign level"), KIND,
                                                              QStringLiteral("someone_else"),
                                                              QStringLiteral("level_name = 'b'")}));
        auto dock = jobDock();

        QString title;
        QString text;
        // Capturing by reference works because configureLevels() returns only after the dialog has
        // closed, while title and text are still alive.
        answerNextModal<ui::dialog::ConfigureCustomTreeLevelsDialog>([&](auto* dialog) {
            QStringList presets;
            for (int row = 0; row < dialog->presetList()->count(); ++row)
                presets << dialog->presetList()->item(row)->text();
            QCOMPARE(presets, (QStringList{"A", "B", "C"}));
            QCOMPARE(dialog->levelFunctionList()->count(), 0);
            QVERIFY(!dialog->presetsChanged());
            QVERIFY(!dialog->levelFunctionsChanged());

            for (int i = 0; i < 3; ++i)
                dialog->addLevelFunction();
            QStringList names;
            for (int row = 0; row < dialog->levelFunctionList()->count(); ++row)
                names << dialog->levelFunctionList()->item(row)->text();
            // The first name has no number, and the following ones count from 1 because the plain
            // name is taken.
            QCOMPARE(names, (QStringList{"New level function", "New level function 1",
                                         "New level function 2"}));
            QVERIFY(dialog->codeEditor()->toPlainText().startsWith(
                "if job.status() in ['complete', 'failed', 'killed']:\n"));
            // Set as well, although up to here only level functions were added and no preset was
            // touched.
            QVERIFY(dialog->presetsChanged());
            QVERIFY(dialog->levelFunctionsChanged());
            // The two later ones go again: one new level function is kept.
            for (int row : {1, 2})
                dialog->levelFunctionList()->item(row)->setSelected(true);
            // Removal goes by selection, so the row to be kept is deselected explicitly in case
            // adding functions left it selected.
            dialog->levelFunctionList()->item(0)->setSelected(false);
            // Armed inside the outer answer, since the confirmation opens on top of the dialog
            // while that is still being handled.
            answerNextModal<QMessageBox>(
                [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            dialog->removeSelectedLevelFunctions();
            QCOMPARE(dialog->levelFunctionList()->count(), 1);

            dialog->presetList()->item(0)->setSelected(true);
            dialog->presetList()->item(1)->setSelected(true);
            answerNextModal<QMessageBox>([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Yes)->click();
            });
            dialog->removeSelectedPresets();
            // Gone from the database at once, before the dialog closes.
            QCOMPARE(storedPresets().keys(), QStringList{"C"});
            dialog->accept();
        });
        dock->configureLevels();
        QCOMPARE(title, QStringLiteral("Remove selected presets?"));
        QCOMPARE(text, QStringLiteral(
                           "Are you sure you want to remove the following presets?\n\tA\n\tB"));
        // The other account's "A" survives the removal of the preset of the same name above.
        QCOMPARE(PreferenceManager::treeModelPresets(QStringLiteral("someone_else"), KIND).size(),
                 1);
        QCOMPARE(
            PreferenceManager::treeModelLevelFunctions(QStringLiteral("someone_else"), KIND).size(),
            1);
        const auto stored = PreferenceManager::treeModelLevelFunctions(me(), KIND);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("New level function"));

        // The new level groups the live list by its template.
        QVERIFY(dock->levelNames().contains(QStringLiteral("New level function")));
        dock->setLevels({QStringLiteral("New level function")});
        QCOMPARE(dock->currentLevels(), QStringList{"New level function"});
        QStringList groups = listdocktest::topLevelTexts(*dock);
        groups.replaceInStrings(QRegularExpression(QStringLiteral(" \\(\\d+\\)$")), QString());
        QVERIFY(!groups.isEmpty());
        // Which of the three labels occur depends on the farm's jobs, so the check accepts any
        // subset but no other text, such as an empty group name.
        for (const QString& group : groups)
            QVERIFY2(QStringList({"Done in the past week", "Done", "Not done"}).contains(group),
                     qPrintable(group));
        QCOMPARE(listdocktest::shownRecords(*dock).size(), m_farmJobs);
    }

    // The removal takes effect although the dialog is rejected afterwards, so the dock has to
    // react to a changed preset list even without an accept. With no first preset to apply, its
    // levels go from User to none.
    void noPresetLeftClearsTheLevels()
    {
        QVERIFY(PreferenceManager::addTreeModelPreset(me(), {"Only", KIND, {"User"}}));
        auto dock = jobDock();
        dock->setLevels({"User"});
        answerNextModal<ui::dialog::ConfigureCustomTreeLevelsDialog>([](auto* dialog) {
            dialog->presetList()->item(0)->setSelected(true);
            answerNextModal<QMessageBox>(
                [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            dialog->removeSelectedPresets();
            dialog->reject();
        });
        dock->configureLevels();
        QVERIFY(storedPresets().isEmpty());
        QVERIFY(dock->currentLevels().isEmpty());
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestListDockLevels)
#include "tst_listdocklevels.moc"
