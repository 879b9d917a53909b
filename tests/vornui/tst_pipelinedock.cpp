/*
 * Drives the pipeline dock against a preference store in the test cluster and compares what its
 * widgets show with what the store holds. A typical case writes variables or developers through
 * PreferenceManager, opens a dock on them, edits through the dock's child widgets and reads the
 * store again to see whether the edit arrived. The helpers find those widgets by object name and
 * turn a variable's name into its table row. initTestCase() has to succeed first: it starts
 * Python, clears leftovers and proves that the store is the test cluster's. The cases share that
 * store, so they keep to variable names of their own.
 */
#include "../preference/PreferenceStoreFixture.h"

#include "ui/widget/ListWidget.h"
#include "ui/widget/PipelineDock.h"
#include "ui/widget/TableWidget.h"

#include "config/ConfigDefinitions.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "util/Constants.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

using preference::Preference;
using preference::PreferenceManager;
using ui::widget::PipelineDock;

namespace {

// Starts the name of each variable made here, so initTestCase() can remove what an earlier run
// left behind by this prefix alone.
const QString PREFIX = QStringLiteral("tstpd_");

QString key(const char* name)
{
    return PREFIX + QString::fromLatin1(name);
}

// A pipeline variable of the type with the value, as the store keeps it.
bool storeVariable(const QString& name, const QString& type, const QVariant& value)
{
    // The name is added first, then the type, then the value. The first step that fails ends the
    // sequence with false, so a caller's QVERIFY stops before it works on a half-made variable.
    if (!PreferenceManager::addPipelinePreference(name))
        return false;
    auto variable = std::make_shared<Preference>(name, type, LEVEL_STUDIO_DEFAULTS, value,
                                                 ALL_USERS, 0, false, 1);
    return PreferenceManager::updatePreferenceType(variable) &&
           PreferenceManager::savePreference(variable);
}

QVariant storedValue(const QString& name)
{
    // The refresh comes before the read, so that a check does not rest on what the manager held
    // already. An unknown name gives an invalid QVariant, which differs from an empty text.
    PreferenceManager::refresh();
    const auto variable = PreferenceManager::pipelinePreferences().value(name);
    return variable ? variable->value() : QVariant();
}

// The list keeps its entries sorted as it shows them; the stored order is not a rule.
QStringList storedDevelopers()
{
    QStringList developers = PreferenceManager::pipelineDevelopers();
    developers.sort();
    return developers;
}

QListWidget* developersList(PipelineDock& dock)
{
    return dock.findChild<QListWidget*>(QStringLiteral("developersList"));
}

QTableWidget* variablesTable(PipelineDock& dock)
{
    return dock.findChild<QTableWidget*>(QStringLiteral("variablesTable"));
}

int rowOf(PipelineDock& dock, const QString& name)
{
    // Takes the order of variableNames() as the order of the table's rows. An absent name gives
    // -1, which callers rule out before they use the row as an index.
    return dock.variableNames().indexOf(name);
}

QComboBox* typeBox(PipelineDock& dock, int row)
{
    // The combo box is a child of the widget in column 1, not that cell widget itself. The row
    // must exist, as the cell widget is used without a null check.
    return variablesTable(dock)->cellWidget(row, 1)->findChild<QComboBox*>();
}

// Closes the next message box with its only button and remembers its title.
void answerNextMessageBox(QString* title)
{
    // The timer fires in the next event loop that runs, which is the message box's own loop once
    // it blocks its caller. This must therefore be called before the step that opens the box.
    // While no message box is active it arms itself again, so use it only where one is sure to
    // come, and keep title alive until then.
    QTimer::singleShot(0, [title] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextMessageBox(title);
            return;
        }
        *title = box->windowTitle();
        // The click ends the box's modal loop and lets the blocked call return, so the title is
        // copied before it.
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestPipelineDock : public QObject
{
    Q_OBJECT

private:
    // Goes to pointStoreAt() and is deleted together with the test object, so it lasts for the
    // whole run.
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        // Stored lists and maps are read back as Python literals.
        python::PythonEnvironment::start();
        // A failure in initTestCase() keeps Qt Test from running the cases, so nothing below
        // touches a store that is not ready.
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // The developers' key is the program's own and lacks the test prefix, so it has to be
        // named separately.
        QVERIFY(testcluster::removeKeys(PREFIX, {VORN_PIPELINE_DEVELOPERS.key}));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        // Here the store connects by its own settings, as the program does. It must reach this
        // run's cluster and no other: nothing is written before that is sure.
        QVERIFY(PreferenceManager::instance());
        // The false asks for the connection without opening it, so this only reads the port the
        // store has set up.
        const int storePort = QSqlDatabase::database(QStringLiteral("PreferencesDB"), false).port();
        QVERIFY2(storePort == testcluster::port(),
                 qPrintable(QStringLiteral("the store connects to port %1, the test cluster "
                                           "listens on %2")
                                .arg(storePort)
                                .arg(testcluster::port())));
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 "the store cannot reach the test cluster");
        // The key was removed above along with the leftovers, so it is registered again as a
        // string list before developers() stores names under it.
        QVERIFY(PreferenceManager::addPreference(VORN_PIPELINE_DEVELOPERS.key, QString(),
                                                 TYPE_NAME_STRINGLIST, 1, 0));
    }

    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void form()
    {
        // initialize() is left out on purpose of this check: names, columns and buttons have to be
        // there from the constructor alone.
        PipelineDock dock;
        QCOMPARE(dock.objectName(), QStringLiteral("PipelineDock"));
        QCOMPARE(dock.windowTitle(), QStringLiteral("Pipeline"));
        QTableWidget* table = variablesTable(dock);
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 3);
        QVERIFY(developersList(dock)->isSortingEnabled());
        QCOMPARE(developersList(dock)->selectionMode(), QAbstractItemView::ExtendedSelection);
        for (const char* name : {"addDeveloperButton", "removeDeveloperButton", "addVariableButton",
                                 "removeVariableButton"})
            QVERIFY2(dock.findChild<QToolButton*>(QLatin1String(name)), name);
    }

    // Each type's editor shows the stored value, and an edit in it is stored at once and comes
    // back the same through a new dock.
    void variablesRoundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QVariant>("edited");

        QTest::newRow("boolean") << TYPE_NAME_BOOLEAN << QVariant(true) << QVariant(false);
        // Quotes, apostrophes, braces and line breaks have a meaning in SQL or Python literals, so
        // these texts come back changed if a step on the way fails to escape them.
        QTest::newRow("text") << TYPE_NAME_TEXT << QVariant("it's \"quoted\"\nline 2")
                              << QVariant("/studio/{root} 'x'");
        QTest::newRow("stringlist") << TYPE_NAME_STRINGLIST << QVariant(QStringList{"a", "b c"})
                                    << QVariant(QStringList{"a", "b c", "d 'e'"});
        QTest::newRow("stringmap")
            << TYPE_NAME_STRINGMAP << QVariant(QVariantMap{{"k", "v"}, {"x", "y z"}})
            << QVariant(QVariantMap{{"k", "w 'q'"}, {"x", "y z"}});
        // INT_MIN is the lowest value an int can hold; a spin box left at its default minimum of 0
        // would clamp it.
        QTest::newRow("integer") << TYPE_NAME_INTEGER << QVariant(42) << QVariant(INT_MIN);
        // -0.125 needs three decimals, while a QDoubleSpinBox rounds to two by default. The
        // negative numbers also need a minimum below its default of 0.
        QTest::newRow("real negative") << TYPE_NAME_REAL << QVariant(2.5) << QVariant(-0.125);
        QTest::newRow("real zero") << TYPE_NAME_REAL << QVariant(-7.75) << QVariant(0.0);
    }

    void variablesRoundTrip()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, initial);
        QFETCH(QVariant, edited);
        // The row's tag makes the name unique: "real zero" becomes "tstpd_v_real_zero".
        const QString name =
            key("v_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(storeVariable(name, type, initial));
        // Checks the store by itself first, so that a later mismatch points to the dock and not to
        // the way the value was stored.
        QCOMPARE(storedValue(name), initial);

        PipelineDock dock;
        dock.initialize();
        const int row = rowOf(dock, name);
        QVERIFY(row >= 0);
        QCOMPARE(typeBox(dock, row)->currentText(), type);
        QWidget* editor = dock.variableEditor(row);
        const std::shared_ptr<Preference> shown = dock.collectVariables().value(name);
        QVERIFY(shown);
        QCOMPARE(shown->type(), type);
        QCOMPARE(shown->level(), LEVEL_STUDIO_DEFAULTS);
        QCOMPARE(shown->user(), ALL_USERS);

        if (type == TYPE_NAME_BOOLEAN) {
            QCOMPARE(shown->value(), initial);
            qobject_cast<QCheckBox*>(editor)->setChecked(edited.toBool());
        } else if (type == TYPE_NAME_TEXT) {
            QCOMPARE(shown->value(), initial);
            qobject_cast<QPlainTextEdit*>(editor)->setPlainText(edited.toString());
        } else if (type == TYPE_NAME_STRINGLIST) {
            QCOMPARE(shown->value(), initial);
            auto* list = qobject_cast<ui::widget::ListWidget*>(editor)->listWidget();
            // Giving the list as parent inserts the item at once, still blank. The text set next
            // is the change that has to store the entry, after "a" and "b c".
            auto* item = new QListWidgetItem(list);
            item->setText(edited.toStringList().last());
        } else if (type == TYPE_NAME_STRINGMAP) {
            // The dock hands back a StringMap, a sequence of pairs, while the row holds a
            // QVariantMap, so the pairs are compared one by one. Row 0 is "k" and row 1 is "x".
            const StringMap map = shown->value().value<StringMap>();
            QCOMPARE(map.size(), 2);
            QCOMPARE(map.at(1), StringMapItem("x", "y z"));
            auto* table = qobject_cast<ui::widget::TableWidget*>(editor)->tableWidget();
            table->item(0, 1)->setText(edited.toMap().value("k").toString());
        } else if (type == TYPE_NAME_INTEGER) {
            QCOMPARE(shown->value(), initial);
            qobject_cast<QSpinBox*>(editor)->setValue(edited.toInt());
        } else {
            QCOMPARE(shown->value(), initial);
            qobject_cast<QDoubleSpinBox*>(editor)->setValue(edited.toDouble());
        }
        // No save was called: the edit in the widget is the only thing that can have changed the
        // store.
        QCOMPARE(storedValue(name), edited);

        PipelineDock reopened;
        reopened.initialize();
        const std::shared_ptr<Preference> again = reopened.collectVariables().value(name);
        QVERIFY(again);
        if (type == TYPE_NAME_STRINGMAP)
            QCOMPARE(again->value().value<StringMap>().at(0), StringMapItem("k", "w 'q'"));
        else
            QCOMPARE(again->value(), edited);
    }

    // List and map variables are edited in the shared list and table widgets: "-" stores at once,
    // and a new row is no entry until it has its key.
    void listAndMapEditors()
    {
        const QString list = key("editors_list");
        const QString map = key("editors_map");
        QVERIFY(storeVariable(list, TYPE_NAME_STRINGLIST, QStringList{"maya", "nuke"}));
        QVERIFY(storeVariable(map, TYPE_NAME_STRINGMAP, QVariantMap{{"ROOT", "/studio"}}));
        PipelineDock dock;
        dock.initialize();
        auto* listEditor =
            qobject_cast<ui::widget::ListWidget*>(dock.variableEditor(rowOf(dock, list)));
        QVERIFY(listEditor && listEditor->isEditable());
        listEditor->setSelection({"maya"});
        // Emitting released() reaches the button's handler without a visible window or a mouse.
        emit listEditor->removeButton()->released();
        QCOMPARE(storedValue(list), QVariant(QStringList{"nuke"}));

        auto* mapEditor =
            qobject_cast<ui::widget::TableWidget*>(dock.variableEditor(rowOf(dock, map)));
        QVERIFY(mapEditor);
        // With row 0 current, the added row is expected at index 1, where the next lines fill it.
        mapEditor->tableWidget()->setCurrentCell(0, 0);
        emit mapEditor->addButton()->released();
        // The value comes before the key here, so the store must still hold ROOT alone.
        mapEditor->tableWidget()->setItem(1, 1, new QTableWidgetItem(QStringLiteral("no key")));
        QCOMPARE(storedValue(map), QVariant(QVariantMap{{"ROOT", "/studio"}}));
        mapEditor->tableWidget()->setItem(1, 0, new QTableWidgetItem(QStringLiteral("SHOW")));
        QCOMPARE(storedValue(map), QVariant(QVariantMap{{"ROOT", "/studio"}, {"SHOW", "no key"}}));

        // The picture is taken once the window is exposed and is written to the working directory.
        dock.resize(1100, 420);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
        QVERIFY(dock.grab().save(QStringLiteral("pipelinedock-editors.png")));
    }

    void changingTheTypeKeepsTheValue()
    {
        const QString name = key("retyped");
        QVERIFY(storeVariable(name, TYPE_NAME_INTEGER, 12));
        PipelineDock dock;
        dock.initialize();
        typeBox(dock, rowOf(dock, name))->setCurrentText(TYPE_NAME_TEXT);
        QCOMPARE(PreferenceManager::instance()->preferenceType(name), TYPE_NAME_TEXT);
        // The row may get its new editor only after the event loop has run, so this waits, and the
        // editor is fetched again afterwards instead of being kept from before the change.
        QTRY_VERIFY(qobject_cast<QPlainTextEdit*>(dock.variableEditor(rowOf(dock, name))));
        auto* text = qobject_cast<QPlainTextEdit*>(dock.variableEditor(rowOf(dock, name)));
        QCOMPARE(text->toPlainText(), QStringLiteral("12"));
        QCOMPARE(storedValue(name), QVariant(QStringLiteral("12")));
    }

    // The hidden name sorts before the shown one (r1_ before r2_). If the dock took a table row
    // for a position among all stored variables, the rename would hit the hidden one.
    void otherTypesAreNotShownAndRenameHitsTheRightRow()
    {
        const QString hidden = key("r1_hidden");
        const QString shown = key("r2_shown");
        QVERIFY(storeVariable(hidden, TYPE_NAME_CHECKLIST, QVariantMap{{"a", true}}));
        QVERIFY(storeVariable(shown, TYPE_NAME_TEXT, QStringLiteral("kept")));
        PipelineDock dock;
        dock.initialize();
        QVERIFY(!dock.variableNames().contains(hidden));
        const int row = rowOf(dock, shown);
        QVERIFY(row >= 0);

        const QString renamed = key("r3_renamed");
        variablesTable(dock)->item(row, 0)->setText(renamed);
        QTRY_VERIFY(dock.variableNames().contains(renamed));
        QVERIFY(!dock.variableNames().contains(shown));
        PreferenceManager::refresh();
        const auto variables = PreferenceManager::pipelinePreferences();
        QVERIFY(variables.contains(hidden));
        QVERIFY(!variables.contains(shown));
        QCOMPARE(variables.value(renamed)->value(), QVariant(QStringLiteral("kept")));
    }

    void addAndRemoveVariables()
    {
        PipelineDock dock;
        dock.initialize();
        const QString name = key("added");
        QVERIFY(dock.addVariableNamed(name));
        const int row = rowOf(dock, name);
        QVERIFY(row >= 0);
        QCOMPARE(typeBox(dock, row)->currentText(), TYPE_NAME_TEXT);
        // A missing variable would give an invalid QVariant, so this also proves that the new one
        // exists with an empty text.
        QCOMPARE(storedValue(name), QVariant(QString()));

        QString title;
        // Armed before the call, because the second add of the same name blocks in its message box
        // until Ok is clicked.
        answerNextMessageBox(&title);
        QVERIFY(!dock.addVariableNamed(name));
        QCOMPARE(title, QStringLiteral("Illegal variable name"));
        QCOMPARE(dock.variableNames().count(name), 1);

        variablesTable(dock)->clearSelection();
        // Removal works on the selection, so exactly this row is selected after the rest has been
        // cleared.
        variablesTable(dock)->item(rowOf(dock, name), 0)->setSelected(true);
        dock.removeVariables();
        QVERIFY(!dock.variableNames().contains(name));
        PreferenceManager::refresh();
        QVERIFY(!PreferenceManager::pipelinePreferences().contains(name));
    }

    void developers()
    {
        QVERIFY(PreferenceManager::setPipelineDevelopers({"ann", "bob"}));
        PipelineDock dock;
        dock.initialize();
        QListWidget* list = developersList(dock);
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(0)->flags() & Qt::ItemIsEditable);

        // Blank entries in a row all go in one tidy; nothing else changed, nothing is written.
        for (const char* blank : {"", "  ", "\t"})
            list->addItem(QString::fromLatin1(blank));
        // The store now differs from what the dock shows, so even a write of the unchanged names
        // "ann" and "bob" would be noticed.
        QVERIFY(PreferenceManager::setPipelineDevelopers({"written behind the dock's back"}));
        dock.saveDevelopers();
        QCOMPARE(list->count(), 2);
        QCOMPARE(PreferenceManager::pipelineDevelopers(),
                 QStringList{"written behind the dock's back"});

        // An edit is stored at once.
        list->item(1)->setText(QStringLiteral("carl"));
        // The whole list is written from the widget, which is why the text stored behind its back
        // is gone.
        QCOMPARE(PreferenceManager::pipelineDevelopers(), (QStringList{"ann", "carl"}));

        // A new entry left blank is dropped; a named one is stored.
        dock.addDeveloper();
        QCOMPARE(list->count(), 3);
        // The change to a blank text removes the item itself, so the item must not be used after
        // this line.
        list->currentItem()->setText(QStringLiteral(" "));
        QCOMPARE(list->count(), 2);
        dock.addDeveloper();
        list->currentItem()->setText(QStringLiteral("dora"));
        QCOMPARE(storedDevelopers(), (QStringList{"ann", "carl", "dora"}));

        list->clearSelection();
        // The list is sorted, so item 0 is "ann".
        list->item(0)->setSelected(true);
        dock.removeDevelopers();
        QCOMPARE(storedDevelopers(), (QStringList{"carl", "dora"}));
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestPipelineDock)
#include "tst_pipelinedock.moc"
