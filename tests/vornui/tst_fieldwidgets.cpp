// The list, table, path and selector fields and their factories in the widget builder.
// Offscreen, with the real interpreter; the file dialogs are answered through the dialog seam.
#include "../tsm/RecordingLogger.h"
#include "ArgumentFixture.h"
#include "ScriptTestSupport.h"
#include "ShippedThemes.h"

#include "plugin/Argument.h"
#include "ui/ThemeManager.h"
#include "ui/WidgetBuilder.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/CompoundWidgetFactories.h"
#include "ui/widget/FileSystemBrowseWidget.h"
#include "ui/widget/ListWidget.h"
#include "ui/widget/SelectorStringWidget.h"
#include "ui/widget/TableWidget.h"

#include "config/pack/MemoryConfig.h"
#include "logging/LogManager.h"
#include "python/PythonEnvironment.h"
#include "python/PythonOutput.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"
#include "util/Path.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using plugin::Argument;
using ui::WidgetBuilder;
using ui::util::FileRequest;
using namespace ui::widget;

namespace {

// Each field in these tests is built under the same name prefix. The tests keep the returned
// pointer for as long as they use the field's widget.
std::shared_ptr<Argument> built(const QString& name, const QVariantMap& definition)
{
    return builtArgument(QStringLiteral("tstfw_"), name, definition);
}

// A cell with no item reads as an empty string, so a freshly added blank row shows up as "" in the
// result. The helper can't tell a missing item from an item with empty text.
QStringList rowTexts(QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, column);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

// Puts the cells in directly instead of going through a map, because a map would fold equal keys
// into one. This is how tableValue gets two rows with the key a.
void setRows(TableWidget* widget, const QList<QPair<QString, QString>>& rows)
{
    widget->setTable({});
    QTableWidget* table = widget->tableWidget();
    // The rows have to exist before items are placed, since QTableWidget doesn't grow to fit an
    // item. The table takes ownership of the items.
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
}

// The check boxes (one row each) of the selector's open list, by the name beside them.
QMap<QString, QAbstractButton*> selectorButtons(SelectorStringWidget* widget)
{
    // The map orders the entries by name, not by row, and if two rows had the same name the later
    // one would replace the earlier. The buttons still belong to the table.
    QMap<QString, QAbstractButton*> buttons;
    QTableWidget* table = widget->valueTable();
    for (int row = 0; row < table->rowCount(); ++row) {
        auto* button = qobject_cast<QAbstractButton*>(table->cellWidget(row, 0));
        auto* label = qobject_cast<QLabel*>(table->cellWidget(row, 1));
        // Both casts must succeed, so a row without a button in column 0 and a label in column 1
        // is left out.
        if (button && label)
            buttons.insert(label->text(), button);
    }
    return buttons;
}

// The names come back in the map's alphabetical order, so expected lists have to be written
// sorted. The tests call this while the selector's list is open.
QStringList checkedNames(SelectorStringWidget* widget)
{
    QStringList names;
    const auto buttons = selectorButtons(widget);
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        if (it.value()->isChecked())
            names << it.key();
    }
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for its namesake. The tests emit released() on buttons themselves, so directly
// connected code has run by the next line. A failing QVERIFY or QCOMPARE returns from its function
// at once, which matters wherever state has to be put back.
class TestFieldWidgets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared with the log manager and kept for the whole run, so it collects errors from all the
    // tests. A test that checks its contents has to clear it first.
    std::shared_ptr<RecordingLogger> m_errors = std::make_shared<RecordingLogger>();

private slots:
    // Runs once before the tests. Attaching the recorder at error level is what lets
    // tableDimensions and selectorFailures read back what a field logged.
    void initTestCase()
    {
        startLocalFormProcess(m_folder);
        logging::LogManager::addLogger(LOG_LEVEL_ERROR, m_errors);
    }

    // Runs once after the last test. The arguments that hold Python lambdas are locals of their
    // tests, so they have gone out of scope before the interpreter is shut down.
    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void registry()
    {
        for (const auto& [alias, type] :
             {qMakePair(QStringLiteral("combo_path"), QStringLiteral("path")),
              qMakePair(QStringLiteral("combo_file"), QStringLiteral("filename"))}) {
            // Checked first because two null factories would compare as equal in the next line.
            QVERIFY(WidgetBuilder::factory(alias));
            // The raw pointers are compared: an alias has to lead to the very same factory object,
            // not to another one of the same kind.
            QCOMPARE(WidgetBuilder::factory(alias).get(), WidgetBuilder::factory(type).get());
        }
        // Without this, a registry that returned one factory for every name would pass the alias
        // check above.
        QVERIFY(WidgetBuilder::factory(QStringLiteral("path")) !=
                WidgetBuilder::factory(QStringLiteral("filename")));
        for (const QString type : {"table", "list", "selectorString"})
            QCOMPARE(WidgetBuilder::labelAlignment(type), Qt::AlignTop);
        // The path field is the contrast to the three tall fields above, whose labels stay level
        // with their first line.
        QCOMPARE(WidgetBuilder::labelAlignment(QStringLiteral("path")), Qt::AlignVCenter);
        // failedAssertion runs the lambda and hands back the text of the assertion it trips. A
        // list widget is passed to the table's factory here, so the read must stop at the type
        // check.
        QCOMPARE(failedAssertion([] {
                     ListWidget list;
                     WidgetBuilder::getValue(QStringLiteral("table"), &list);
                 }),
                 QStringLiteral("Invalid widget passed to TableWidgetFactory"));
        // The same mismatch in the writing direction, with the widget types swapped. The message
        // is a different one, so the two checks can't stand in for each other.
        QCOMPARE(failedAssertion([] {
                     TableWidget table;
                     WidgetBuilder::setValue(QStringLiteral("list"), &table, "a", true);
                 }),
                 QStringLiteral("Trying to set an invalid widget"));
    }

    // --- list

    void listItems()
    {
        ListWidget list;
        QCOMPARE(list.objectName(), QStringLiteral("ListWidget"));
        QVERIFY(list.findChild<QFrame*>(QStringLiteral("buttonFrame"))->isHidden());
        QCOMPARE(list.listWidget()->contextMenuPolicy(), Qt::NoContextMenu);
        // Empty and white-space-only texts are dropped on the way in, so four texts leave two
        // items.
        list.setItems({"a", "", "  ", "b"});
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.items(), (QStringList{"a", "b"}));
        // A text that is not an item is ignored.
        QCOMPARE(list.setSelection({"b", "zz"}), 2);
        // The 2 returned by setSelection is not the number of selected items: only b ends up
        // selected.
        QCOMPARE(list.selectedTexts(), QStringList{"b"});
    }

    void listFactory()
    {
        auto argument = built(QStringLiteral("layers"), {{"type", "list"},
                                                         {"items", QStringList{"a", "b", "c"}},
                                                         {"default", QStringList{"c"}}});
        auto* list = widgetOf<ListWidget>(argument);
        // The definition doesn't mention multi_select, so this pins multiple selection as the
        // default.
        QVERIFY(list->isMultiSelect());
        QCOMPARE(argument->valueText(), QStringLiteral("c"));
        // Both spies are made after the field is built, so placing the default isn't counted.
        QSignalSpy changed(list, &ListWidget::selectionChanged);
        QSignalSpy updated(argument.get(), &Argument::updated);
        // The names are trimmed when the text is split, so "a , b" finds the items a and b. The
        // result is true because the selection moves from c to a and b.
        QVERIFY(argument->setValueFromText(QStringLiteral("a , b"), true));
        QCOMPARE(list->selectedTexts(), (QStringList{"a", "b"}));
        // The same two names without spaces leave the selection as it is, and the call reports
        // that by returning false.
        QVERIFY(!argument->setValueFromText(QStringLiteral("a,b"), true));
        // Selecting through the argument must not be announced as a change made in the list.
        QCOMPARE(changed.count(), 0);
        // With false as the second argument the field is emptied: c is not selected, and the
        // previous a and b are dropped too. The call still returns true.
        QVERIFY(argument->setValueFromText(QStringLiteral("c"), false));
        QVERIFY(list->selectedTexts().isEmpty());
        QCOMPARE(updated.count(), 0);

        // A user's click reaches the argument.
        list->listWidget()->item(1)->setSelected(true);
        // Item 1 is b. One selection made in the view gives exactly one report, unlike the writes
        // above, which gave none.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(argument->value().toStringList(), QStringList{"b"});

        auto single =
            built(QStringLiteral("one"),
                  {{"type", "list"}, {"items", QStringList{"a", "b"}}, {"multi_select", false}});
        auto* singleList = widgetOf<ListWidget>(single);
        QVERIFY(!singleList->isMultiSelect());
        singleList->listWidget()->setCurrentRow(0);
        // Moving the current row replaces the selection in single-select mode, so a is dropped and
        // only b is left. In a multi-select list this step could not tell the modes apart so
        // plainly.
        singleList->listWidget()->setCurrentRow(1);
        QCOMPARE(singleList->selectedTexts(), QStringList{"b"});
    }

    void listLinkedCopy()
    {
        auto argument = built(
            QStringLiteral("linked"),
            {{"type", "list"}, {"items", QStringList{"a", "b", "c"}}, {"multi_select", false}});
        auto* list = widgetOf<ListWidget>(argument);
        // The second widget for the same argument is owned by this test through made.
        std::unique_ptr<QWidget> made(argument->createWidget());
        auto* copy = qobject_cast<ListWidget*>(made.get());
        // Set to the wrong mode on purpose, so the check after linking proves that the mode is
        // carried over from the first widget.
        copy->setMultiSelect(true);
        list->setSelection({"b"});
        // Linking brings the copy into step at once: it takes over single selection and the
        // selected b without any further edit.
        argument->setSearchWidget(copy);
        QVERIFY(!copy->isMultiSelect());
        QCOMPARE(copy->selectedTexts(), QStringList{"b"});
        // Made after linking, so whatever linking itself reports is not counted.
        QSignalSpy updated(argument.get(), &Argument::updated);

        list->listWidget()->setCurrentRow(2);
        QCOMPARE(copy->selectedTexts(), QStringList{"c"});
        QVERIFY(updated.count() >= 1);
        // The count is noted between the two edits so that the second one has to raise it. How
        // many signals a single edit sends is left open.
        const int afterSource = updated.count();
        copy->listWidget()->setCurrentRow(0);
        QCOMPARE(list->selectedTexts(), QStringList{"a"});
        QCOMPARE(argument->valueText(), QStringLiteral("a"));
        QVERIFY(updated.count() > afterSource);
        // The link is dropped while the copy still exists. Locals are destroyed in reverse order,
        // so made deletes the copy before argument goes away.
        argument->releaseSearchWidget();
    }

    void editableList()
    {
        QWidget window;
        auto* list = new ListWidget(&window, true);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        window.show();
        // The item editor is found below through the application's focus widget, so the window
        // must really be on screen before the first button press.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!list->findChild<QFrame*>(QStringLiteral("buttonFrame"))->isHidden());
        QVERIFY(!list->addButton()->icon().isNull());
        list->setItems({"one", "two"});
        // Made after setItems, so filling the list is not counted.
        QSignalSpy changed(list, &ListWidget::valueChanged);

        // "+" opens an editor on a new item; a text typed there stays.
        emit list->addButton()->released();
        // The blank item is in the list as soon as the button is pressed, before anything is
        // typed: two items become three.
        QCOMPARE(list->count(), 3);
        // The open editor is a line edit that holds the keyboard focus. If no editor opened, the
        // cast gives null and the next line stops the test.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(QStringLiteral("three"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate commits and closes the editor through a queued call after Return, so
        // the result has to be waited for.
        QTRY_COMPARE(list->items(), (QStringList{"one", "two", "three"}));
        QVERIFY(changed.count() >= 1);

        // An item left blank goes when its edit ends.
        emit list->addButton()->released();
        QCOMPARE(list->count(), 4);
        // Fetched again because the first editor was closed by its Return key, and the old pointer
        // must not be used.
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        // No text was typed, so the fourth item disappears once the queued end of the edit has
        // run.
        QTRY_COMPARE(list->count(), 3);

        // "-" removes the selected items.
        list->setSelection({"one", "three"});
        // Drops the signals from the two additions, so that the exact count below covers the
        // removal alone.
        changed.clear();
        emit list->removeButton()->released();
        QCOMPARE(list->items(), QStringList{"two"});
        // Two items are removed with one press, and that is reported once, not once per item.
        QCOMPARE(changed.count(), 1);
    }

    // --- table

    void tableSetValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        // The text has b first, but the rows come out in key order: a with 1, then b with 2.
        QTest::newRow("sorted by key")
            << "{'b':'2','a':'1'}" << QStringList{"a", "b"} << QStringList{"1", "2"};
        // Numbers are turned into cell text, so 5 becomes "5" and 1.5 becomes "1.5".
        QTest::newRow("numbers as text")
            << "{'n': 5, 'x': 1.5}" << QStringList{"n", "x"} << QStringList{"5", "1.5"};
        QTest::newRow("empty") << "" << QStringList() << QStringList();
        // The text is only read as a literal. A call is not one, so the table ends up empty and no
        // marker file may appear.
        QTest::newRow("a call runs nothing")
            << "__import__('os').system('touch marker')" << QStringList() << QStringList();
        // One call among the values voids the whole dictionary: the key a gets no row either.
        QTest::newRow("call inside a dict")
            << "{'a': open('marker', 'w')}" << QStringList() << QStringList();
        // A list is a valid literal but not a dictionary, so it gives no rows.
        QTest::newRow("a list") << "['a', 'b']" << QStringList() << QStringList();
    }

    void tableSetValue()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        // The calls in the data name marker without a folder. With the temporary folder as current
        // directory, a file made by running one of them would land where the test looks.
        QVERIFY(QDir::setCurrent(work.path()));
        // The default puts one row in the table first, so each data row also proves that the old
        // content goes, even when the new text is empty or can't be read.
        auto argument = built(QStringLiteral("table"),
                              {{"type", "table"}, {"default", QVariantMap{{"old", "row"}}}});
        auto* table = widgetOf<TableWidget>(argument);
        QCOMPARE(table->tableWidget()->rowCount(), 1);
        QSignalSpy updated(argument.get(), &Argument::updated);
        // False for each data row, also for those that change the table. For this field the return
        // value doesn't tell whether anything was replaced.
        QVERIFY(!argument->setValueFromText(text, true));
        // Put back before the remaining checks, because a failing one leaves the function at once
        // and later tests would then run in a removed folder.
        QDir::setCurrent(previous);
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("marker"))));
        QCOMPARE(rowTexts(table->tableWidget(), 0), keys);
        QCOMPARE(rowTexts(table->tableWidget(), 1), values);
        // The two columns and their headers must survive even when all rows are gone.
        QCOMPARE(table->tableWidget()->columnCount(), 2);
        QCOMPARE(table->tableWidget()->horizontalHeaderItem(0)->text(), QStringLiteral("Key"));
        // Filling the table is the table's own change, reported to the argument.
        if (!keys.isEmpty())
            QVERIFY(updated.count() > 0);
    }

    void tableValue()
    {
        auto argument = built(QStringLiteral("map"), {{"type", "table"}});
        auto* table = widgetOf<TableWidget>(argument);
        // The key a is given twice, which the table allows; the next checks show what becomes of
        // it.
        setRows(table, {{"a", "1"}, {"b", "2"}, {"a", "3"}});
        const QVariantMap expected{{"a", "3"}, {"b", "2"}};
        // The later row wins for a repeated key, so a is 3 and the first value 1 is lost.
        QCOMPARE(argument->value().toMap(), expected);
        QCOMPARE(argument->valueText(), QStringLiteral("{'a':'3', 'b':'2'}"));
        // The value text reads back into the same rows.
        auto other = built(QStringLiteral("map2"), {{"type", "table"}});
        other->setValueFromText(argument->valueText(), true);
        QCOMPARE(other->value().toMap(), expected);
        // The map from the table itself keeps all three rows, duplicate included. Only the
        // argument's value folds them into two.
        QCOMPARE(table->stringMap().size(), 3);
    }

    void tableDimensions_data()
    {
        QTest::addColumn<QVariant>("dimensions");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("keyValueHeaders");
        QTest::addColumn<QString>("error");
        // The first number is the rows and the second the columns. Two columns get the Key header.
        QTest::newRow("3 by 2") << QVariant(QVariantList{3, 2}) << 3 << 2 << true << "";
        // With three columns the table is no longer a key and value table, so the first header
        // must not read Key.
        QTest::newRow("3 by 3") << QVariant(QVariantList{3, 3}) << 3 << 3 << false << "";
        // A bad value leaves the table at its fallback of no rows and two columns, and logs an
        // error that names the argument.
        QTest::newRow("not a list")
            << QVariant(4) << 0 << 2 << true << "'dimensions' parameter in 'grid' must be a list";
        QTest::newRow("three long") << QVariant(QVariantList{1, 2, 3}) << 0 << 2 << true
                                    << "'dimensions' parameter in 'grid' must be a list of size 2";
    }

    void tableDimensions()
    {
        QFETCH(QVariant, dimensions);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, keyValueHeaders);
        QFETCH(QString, error);
        // The recorder still holds errors from earlier tests, and the good rows below require it
        // to be empty.
        m_errors->clear();
        auto argument =
            built(QStringLiteral("grid"), {{"type", "table"}, {"dimensions", dimensions}});
        QTableWidget* table = widgetOf<TableWidget>(argument)->tableWidget();
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), columns);
        // A column without a header item gives null here, so the comparison below tests the
        // pointer before the text.
        const QTableWidgetItem* header = table->horizontalHeaderItem(0);
        QCOMPARE(header && header->text() == QLatin1String("Key"), keyValueHeaders);
        if (error.isEmpty())
            QVERIFY(m_errors->messages().isEmpty());
        else
            QVERIFY2(m_errors->messages().contains(error),
                     qPrintable(m_errors->messages().join('\n')));

        // A default decides the rows and two columns.
        auto withDefault = built(
            QStringLiteral("grid"),
            {{"type", "table"}, {"dimensions", dimensions}, {"default", QVariantMap{{"k", "v"}}}});
        QTableWidget* filled = widgetOf<TableWidget>(withDefault)->tableWidget();
        // The one default entry decides the size even for the 3 by 3 case, which would otherwise
        // have nine cells.
        QCOMPARE(filled->rowCount(), 1);
        QCOMPARE(filled->columnCount(), 2);
    }

    void tableButtons()
    {
        TableWidget widget;
        QCOMPARE(widget.tableWidget()->contextMenuPolicy(), Qt::NoContextMenu);
        // Filled before the spy exists, so the two starting rows are not counted as changes.
        widget.setMap({{"a", "1"}, {"b", "2"}});
        QSignalSpy changed(&widget, &TableWidget::valueChanged);
        // No current row: the new row goes to the top, and nothing is reported yet.
        widget.tableWidget()->setCurrentCell(-1, -1);
        emit widget.addButton()->released();
        QCOMPARE(rowTexts(widget.tableWidget(), 0), (QStringList{"", "a", "b"}));
        QCOMPARE(changed.count(), 0);
        // Row 1 is now a, because the blank row went in above it. The next new row goes below the
        // current one, between a and b.
        widget.tableWidget()->setCurrentCell(1, 0);
        emit widget.addButton()->released();
        QCOMPARE(rowTexts(widget.tableWidget(), 0), (QStringList{"", "a", "", "b"}));
        // Typing a cell reports the whole table.
        widget.tableWidget()->setItem(0, 0, new QTableWidgetItem(QStringLiteral("z")));
        QCOMPARE(changed.count(), 1);
        // The reported table has all four rows, with the row still blank among them.
        QCOMPARE(changed.last().first().value<type::Table>().size(), 4);
        widget.tableWidget()->setCurrentCell(-1, -1);
        emit widget.removeButton()->released();
        QCOMPARE(widget.tableWidget()->rowCount(), 4);
        // With no current row nothing is removed, yet the press is still reported: the count goes
        // from 1 to 2 while the rows stay at 4.
        QCOMPARE(changed.count(), 2);
        // Row 0 holds z, so after the next press the rest moves up and a is first.
        widget.tableWidget()->setCurrentCell(0, 0);
        emit widget.removeButton()->released();
        QCOMPARE(rowTexts(widget.tableWidget(), 0), (QStringList{"a", "", "b"}));
        widget.hideButtons();
        QVERIFY(widget.addButton()->isHidden());
    }

    void tableItemSetter()
    {
        QTableWidget table(0, 2);
        TableItemSetter setter;
        // Using the setter before it has been given a table is a failed assertion, not a silent
        // no-op.
        QCOMPARE(failedAssertion([&] { setter.setItem(0, "k", "v", false); }),
                 QStringLiteral("Attempting to set an invalid table widget"));
        setter.setTable(&table);
        setter.setItem(5, QStringLiteral("k"), QStringLiteral("v"), false);
        // The table had no rows, and writing to row 5 makes it grow to six. Rows 0 to 4 are
        // created without any items.
        QCOMPARE(table.rowCount(), 6);
        for (int row = 0; row < 5; ++row)
            QVERIFY(!table.item(row, 0) && !table.item(row, 1));
        QCOMPARE(table.item(5, 1)->text(), QStringLiteral("v"));
        // Noted before the emphasised write, because the plain size depends on the platform's font
        // and only the difference can be checked.
        const int size = table.item(5, 0)->font().pointSize();
        // An empty value leaves the second column as it was; emphasis is two points larger.
        setter.setItem(5, QStringLiteral("big"), QString(), true);
        QCOMPARE(table.item(5, 1)->text(), QStringLiteral("v"));
        QCOMPARE(table.item(5, 0)->font().pointSize(), size + 2);
    }

    void tableCheckStateWriteBack()
    {
        // Builds rows with a check box in column 0 and a label in column 1. The write-back turns
        // such rows into a map from label text to check state.
        const auto makeChecks = [](TableWidget& widget, int count) {
            // The cells have to exist before widgets can be put in them. The table then owns the
            // boxes and labels, so the returned pointers are good only while the widget lives.
            widget.setDimensions(count, 2);
            QTableWidget* table = widget.tableWidget();
            QList<QCheckBox*> boxes;
            for (int row = 0; row < count; ++row) {
                auto* box = new QCheckBox;
                table->setCellWidget(row, 0, box);
                table->setCellWidget(row, 1, new QLabel(QStringLiteral("item%1").arg(row)));
                boxes << box;
            }
            return boxes;
        };
        auto preference = std::make_shared<config::pack::MemoryConfig>(
            ConfigDefinition{"test", "test", "tstfw_checks", "", "", QVariantMap(), 0, false});
        QSignalSpy written(preference.get(), &config::IConfig::valueChanged);
        TableWidget widget;
        const QList<QCheckBox*> boxes = makeChecks(widget, 5);
        QElapsedTimer sinceLast;
        // Each box is connected and toggled in turn, so five updates are queued in quick
        // succession. They must end in a single write.
        for (QCheckBox* box : boxes) {
            QObject::connect(box, &QCheckBox::toggled, &widget,
                             [&] { widget.queueConfigUpdate(preference); });
            // A new box is unchecked, so one toggle turns it on. That is why the expected map has
            // true for all five items.
            box->toggle();
            // Restarted after each toggle, so that it ends up measuring from the last one.
            sinceLast.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 5000);
        // The delay counts from the last toggle: each queued call has to push the write back
        // instead of letting the first one's timer run out.
        QVERIFY(sinceLast.elapsed() >= TableWidget::WRITE_BACK_DELAY_MS);
        QVariantMap expected;
        for (int row = 0; row < 5; ++row)
            expected.insert(QStringLiteral("item%1").arg(row), true);
        QCOMPARE(preference->value().toMap(), expected);

        // A widget taken down while its write is pending writes nothing; a second widget's write
        // arriving shows the first would have been due.
        auto gonePreference = std::make_shared<config::pack::MemoryConfig>(
            ConfigDefinition{"test", "test", "tstfw_gone", "", "", QVariantMap(), 0, false});
        QSignalSpy goneWritten(gonePreference.get(), &config::IConfig::valueChanged);
        // The first write is forgotten here, so the wait below is for the new one. The boxes are
        // unchanged since then, so a signal is expected even though the same map is written again.
        written.clear();
        auto gone = std::make_unique<TableWidget>();
        makeChecks(*gone, 2);
        // Queued before the other widget's update, so this write would fall due first.
        gone->queueConfigUpdate(gonePreference);
        widget.queueConfigUpdate(preference);
        // Destroyed after both updates are queued and before control returns to the event loop, so
        // the pending write has had no chance to run.
        gone.reset();
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 5000);
        QCOMPARE(goneWritten.count(), 0);
    }

    void tableLinkedCopy()
    {
        auto argument = built(QStringLiteral("linkedTable"),
                              {{"type", "table"}, {"default", QVariantMap{{"a", "1"}}}});
        auto* table = widgetOf<TableWidget>(argument);
        std::unique_ptr<QWidget> made(argument->createWidget());
        auto* copy = qobject_cast<TableWidget*>(made.get());
        argument->setSearchWidget(copy);
        QCOMPARE(rowTexts(copy->tableWidget(), 0), QStringList{"a"});
        QSignalSpy updated(argument.get(), &Argument::updated);
        // Changes the text of the item in place, in the copy. The change has to reach the first
        // widget and, through it, the argument's value.
        copy->tableWidget()->item(0, 1)->setText(QStringLiteral("2"));
        QCOMPARE(rowTexts(table->tableWidget(), 1), QStringList{"2"});
        QCOMPARE(argument->value().toMap(), (QVariantMap{{"a", "2"}}));
        QVERIFY(updated.count() > 0);
        // The other direction, and with a key instead of a value: an edit in the first widget
        // shows in the copy.
        table->tableWidget()->item(0, 0)->setText(QStringLiteral("k"));
        QCOMPARE(rowTexts(copy->tableWidget(), 0), QStringList{"k"});
        argument->releaseSearchWidget();
    }

    // --- path

    void pathDialogs_data()
    {
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        // The kinds are carried as plain int, because a test data column needs a type known to
        // Qt's meta-type system.
        const int open = int(FileRequest::Kind::OpenFile);
        const int save = int(FileRequest::Kind::SaveFile);
        const int directory = int(FileRequest::Kind::Directory);
        QTest::newRow("filename") << QVariantMap{{"type", "filename"}} << open << "Select File"
                                  << "All Files (*)";
        // The filter given for a directory row is a filler; the test doesn't compare it.
        QTest::newRow("path") << QVariantMap{{"type", "path"}} << directory << "Select Directory"
                              << "All Files (*)";
        // The opttype decides before the type does: a path field would otherwise ask for a
        // directory.
        QTest::newRow("save") << QVariantMap{{"type", "path"}, {"opttype", "file_save"}} << save
                              << "Save File"
                              << "All Files (*)";
        // With an opttype present the glob is ignored altogether, so the filter stays at all files
        // instead of *.exr.
        QTest::newRow("opttype wins over glob")
            << QVariantMap{{"type", "path"}, {"opttype", "file_open"}, {"file_glob", "*.exr"}}
            << open << "Select File"
            << "All Files (*)";
        // A glob without an opttype turns a path field from a directory dialog into one that opens
        // a file, and supplies the filter.
        QTest::newRow("glob") << QVariantMap{{"type", "path"}, {"file_glob", "Images (*.exr)"}}
                              << open << "Select File"
                              << "Images (*.exr)";
        // An opttype that isn't recognised gives a directory dialog, even for a filename field.
        QTest::newRow("other opttype") << QVariantMap{{"type", "filename"}, {"opttype", "odd"}}
                                       << directory << "Select Directory"
                                       << "All Files (*)";
        // The window title replaces the caption only; kind and filter still follow from the type.
        QTest::newRow("window title")
            << QVariantMap{{"type", "filename"}, {"window_title", "Pick a scene"}} << open
            << "Pick a scene"
            << "All Files (*)";
    }

    void pathDialogs()
    {
        QFETCH(QVariantMap, definition);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        auto argument = built(QStringLiteral("scene"), definition);
        auto* browse = widgetOf<FileSystemBrowseWidget>(argument);
        QList<FileRequest> requests;
        // The lambda below captures this by reference, so assigning to it later changes the reply
        // to the next dialog. While it is empty, the dialog counts as cancelled.
        QString answer;
        ui::util::ScopedModalAnswers answers(nullptr, [&](const FileRequest& request) {
            requests << request;
            return answer;
        });
        emit browse->browseButton()->released();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(int(requests[0].kind), kind);
        QCOMPARE(requests[0].caption, caption);
        if (kind != int(FileRequest::Kind::Directory))
            QCOMPARE(requests[0].filter, filter);
        // The field has no value yet, so the dialog starts in the home folder.
        QCOMPARE(requests[0].directory,
                 QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
        QCOMPARE(requests[0].parent, browse);
        QVERIFY(requests[0].options.testFlag(QFileDialog::DontUseNativeDialog));

        // Cancelled: nothing changes.
        QSignalSpy updated(argument.get(), &Argument::updated);
        QCOMPARE(argument->valueText(), QString());
        QCOMPARE(browse->comboBox()->count(), 0);
        QCOMPARE(updated.count(), 0);

        // A chosen path is the value (both editors report it), and the next dialog opens there.
        answer = m_folder.path();
        emit browse->browseButton()->released();
        QCOMPARE(argument->valueText(), m_folder.path());
        QVERIFY(updated.count() > 0);
        // This answer is given in the third dialog, which still has to open at the folder chosen
        // in the second one.
        answer = m_folder.filePath(QStringLiteral("shot.ma"));
        emit browse->browseButton()->released();
        QCOMPARE(requests[2].directory, m_folder.path());
        emit browse->browseButton()->released();
        // The fourth dialog opens at the chosen file path itself, not at its folder. The test
        // never creates shot.ma, so the path need not exist.
        QCOMPARE(requests[3].directory, m_folder.filePath(QStringLiteral("shot.ma")));
    }

    void pathCombo()
    {
        auto argument =
            built(QStringLiteral("out"),
                  {{"type", "combo_path"}, {"items", QStringList{"A", "B"}}, {"default", "C"}});
        auto* browse = widgetOf<FileSystemBrowseWidget>(argument);
        QVERIFY(browse->isComboMode());
        QVERIFY(browse->lineEdit()->isHidden());
        // The default C is not among the items, so the combo box stays at its first entry and A is
        // the value. C only reaches the hidden line edit.
        QCOMPARE(browse->comboBox()->currentText(), QStringLiteral("A"));
        QCOMPARE(argument->valueText(), QStringLiteral("A"));
        QCOMPARE(browse->lineEdit()->text(), QStringLiteral("C"));

        auto withItems =
            built(QStringLiteral("dir"), {{"type", "path"}, {"items", QStringList{"/a"}}});
        // Having items is enough to switch a plain path field to the combo box; the combo_path
        // alias isn't needed. The field below, without items, stays a line edit.
        QVERIFY(widgetOf<FileSystemBrowseWidget>(withItems)->isComboMode());
        QVERIFY(
            !widgetOf<FileSystemBrowseWidget>(built(QStringLiteral("plain"), {{"type", "path"}}))
                 ->isComboMode());

        // Browsing twice to one folder lists it twice.
        ui::util::ScopedModalAnswers answers(nullptr,
                                             [&](const FileRequest&) { return m_folder.path(); });
        emit browse->browseButton()->released();
        emit browse->browseButton()->released();
        // Two items plus the same folder added twice make four; there is no check for duplicates.
        QCOMPARE(browse->comboBox()->count(), 4);
        QCOMPARE(browse->comboBox()->itemText(3), m_folder.path());
        QCOMPARE(argument->valueText(), m_folder.path());

        // New items replace the whole list, the browsed folders included, and the value moves to
        // the first new entry.
        argument->configure(QStringLiteral("items"), QStringList{"X", "Y"});
        QCOMPARE(browse->comboBox()->count(), 2);
        QCOMPARE(argument->valueText(), QStringLiteral("X"));
    }

    void pathSetValue()
    {
        auto argument = built(QStringLiteral("target"), {{"type", "path"}, {"default", "/a/b"}});
        auto* browse = widgetOf<FileSystemBrowseWidget>(argument);
        QSignalSpy changed(browse, &FileSystemBrowseWidget::textChanged);
        // The text equals the default already shown, so nothing changes and the result is false.
        QVERIFY(!argument->setValueFromText(QStringLiteral("/a/b"), true));
        QVERIFY(argument->setValueFromText(QStringLiteral("/c"), true));
        QCOMPARE(browse->lineEdit()->text(), QStringLiteral("/c"));
        // The earlier values may have left entries in the combo box, so only the growth from here
        // is checked.
        const int items = browse->comboBox()->count();
        QVERIFY(argument->setValueFromText(QStringLiteral("/d"), false));
        // False as the second argument empties the line edit instead of showing /d. The combo box
        // still grows by one entry, but its current text is empty.
        QCOMPARE(browse->lineEdit()->text(), QString());
        QCOMPARE(browse->comboBox()->count(), items + 1);
        QCOMPARE(browse->comboBox()->currentText(), QString());
        // None of the three writes through the argument may look like typing in the field.
        QCOMPARE(changed.count(), 0);
    }

    // The definition's path flags apply to every value read; the first paths are placed before
    // the flags are read.
    void pathFlags_data()
    {
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<QString>("shownFirst");
        QTest::addColumn<QString>("value");
        // Has a double slash at the start and another inside, to show which of them path building
        // removes.
        const QString server = QStringLiteral("//fileserver//projects/shot");
        QTest::newRow("plain") << QVariantMap{{"type", "path"}, {"default", server}} << server
                               << server;
        // Building the path folds the inner double slash into one but keeps the leading pair. The
        // text shown in the field stays as it was given.
        QTest::newRow("build path")
            << QVariantMap{{"type", "path"}, {"default", server}, {"build_path", true}} << server
            << "//fileserver/projects/shot";
        // The expected text is computed, because the native separator is a backslash on Windows
        // and a slash elsewhere.
        QTest::newRow("native and build")
            << QVariantMap{{"type", "path"},
                           {"default", server},
                           {"build_path", true},
                           {"use_native_separators", true}}
            << server << QDir::toNativeSeparators(QStringLiteral("//fileserver/projects/shot"));
    }

    void pathFlags()
    {
        QFETCH(QVariantMap, definition);
        QFETCH(QString, shownFirst);
        QFETCH(QString, value);
        auto argument = built(QStringLiteral("server"), definition);
        auto* browse = widgetOf<FileSystemBrowseWidget>(argument);
        // The editor shows the raw default in every row. Only reading the value applies the flags,
        // which the next two checks cover for the path and the text form.
        QCOMPARE(browse->lineEdit()->text(), shownFirst);
        QCOMPARE(argument->value().value<type::Path>().toString(0), value);
        QCOMPARE(argument->valueText(), value);
    }

    void pathLinkedCopy()
    {
        auto argument = built(QStringLiteral("linkedPath"), {{"type", "path"}, {"default", "/a"}});
        auto* browse = widgetOf<FileSystemBrowseWidget>(argument);
        std::unique_ptr<QWidget> made(argument->createWidget());
        auto* copy = qobject_cast<FileSystemBrowseWidget*>(made.get());
        argument->setSearchWidget(copy);
        QCOMPARE(copy->lineEdit()->text(), QStringLiteral("/a"));
        // Setting the line edit's text directly counts as a change in the field, unlike writing
        // through the argument, so it travels to the other widget.
        copy->lineEdit()->setText(QStringLiteral("/from/copy"));
        QCOMPARE(browse->lineEdit()->text(), QStringLiteral("/from/copy"));
        QCOMPARE(argument->valueText(), QStringLiteral("/from/copy"));
        browse->lineEdit()->setText(QStringLiteral("/from/form"));
        QCOMPARE(copy->lineEdit()->text(), QStringLiteral("/from/form"));
        argument->releaseSearchWidget();
    }

    // --- selector

    void selectorNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("separator") << "A, C"
                                   << ", " << QStringList{"A", "C"};
        // The separator has a space, but a comma alone splits as well. The letter case of the
        // names is kept at this stage.
        QTest::newRow("bare comma") << "a,c"
                                    << ", " << QStringList{"a", "c"};
        // Empty pieces are dropped, wherever the extra separators stand.
        QTest::newRow("doubled, leading, trailing") << ", A, , C, "
                                                    << ", " << QStringList{"A", "C"};
        // A separator made of white space splits the text into its single characters, so ab gives
        // a and b.
        QTest::newRow("white space separator") << "ab"
                                               << " " << QStringList{"a", "b"};
    }

    void selectorNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, names);
        QCOMPARE(SelectorStringWidget::selectedNames(text, separator), names);
    }

    void selectorList()
    {
        // Written as Python text because the selector is a callable, which a plain C++ map
        // couldn't express so briefly.
        auto argument = built(QStringLiteral("layers"),
                              pythonDictionary(QStringLiteral(
                                  "{'selector': lambda: ['A', 'B', 'C'], 'default': 'A, C'}")));
        // The definition gives no type, so it is the selector entry that makes this a
        // selectorString.
        QCOMPARE(argument->type(), QStringLiteral("selectorString"));
        auto* selector = widgetOf<SelectorStringWidget>(argument);
        QCOMPARE(selector->minimumWidth(), 250);
        QSignalSpy updated(argument.get(), &Argument::updated);
        // The same button opens and closes the list. Opening it puts the table of names in place
        // of the line edit.
        emit selector->selectButton()->released();
        QVERIFY(selector->isListShown());
        QVERIFY(selector->lineEdit()->isHidden());
        // The boxes are ticked from the current text, here the default.
        QCOMPARE(checkedNames(selector), (QStringList{"A", "C"}));
        QVERIFY(qobject_cast<QCheckBox*>(selectorButtons(selector).value("B")));
        // Opening the list must not count as a change of the value.
        QCOMPARE(updated.count(), 0);
        selectorButtons(selector).value("B")->click();
        // The text follows the order of the list, not the order of clicking: B was ticked last but
        // stands between A and C.
        QCOMPARE(selector->text(), QStringLiteral("A, B, C"));
        QCOMPARE(argument->valueText(), QStringLiteral("A, B, C"));
        QCOMPARE(updated.count(), 1);
        emit selector->selectButton()->released();
        QVERIFY(!selector->isListShown());
        QVERIFY(!selector->lineEdit()->isHidden());

        // Case and white space do not matter when the text is read back.
        selector->setText(QStringLiteral("a,c"));
        emit selector->selectButton()->released();
        QCOMPARE(checkedNames(selector), (QStringList{"A", "C"}));
        emit selector->selectButton()->released();

        // The field already holds exactly this text, so nothing changes and the result is false.
        QVERIFY(!argument->setValueFromText(QStringLiteral("a,c"), true));
        QVERIFY(argument->setValueFromText(QStringLiteral("B"), false));
        QCOMPARE(selector->text(), QString());
    }

    void selectorRadio()
    {
        auto argument =
            built(QStringLiteral("camera"),
                  pythonDictionary(QStringLiteral("{'selector': lambda: ['front', 'side', 'top'], "
                                                  "'opttype': 'radio', 'default': 'side'}")));
        auto* selector = widgetOf<SelectorStringWidget>(argument);
        emit selector->selectButton()->released();
        // Can be kept across the click below because the list stays open, and with it the buttons.
        const auto buttons = selectorButtons(selector);
        QVERIFY(qobject_cast<QRadioButton*>(buttons.value("front")));
        QCOMPARE(checkedNames(selector), QStringList{"side"});
        buttons.value("top")->click();
        // The radio buttons exclude each other, so choosing top clears side without a second
        // click.
        QCOMPARE(checkedNames(selector), QStringList{"top"});
        QCOMPARE(selector->text(), QStringLiteral("top"));
    }

    void selectorFailures_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<int>("tracebacks");
        // The division by zero is raised when the selector is called, and Python prints one
        // traceback for it.
        QTest::newRow("raising selector")
            << "{'type': 'selectorString', 'selector': lambda: 1 / 0, 'default': 'x'}" << 1;
        // Without a selector no Python code runs, so no traceback is expected, though an error is
        // still logged.
        QTest::newRow("no selector") << "{'type': 'selectorString', 'default': 'x'}" << 0;
    }

    void selectorFailures()
    {
        QFETCH(QString, definition);
        QFETCH(int, tracebacks);
        m_errors->clear();
        // Connected before the field is built, so a traceback is seen whether it comes while
        // building or while opening the list.
        QSignalSpy errorLines(python::PythonOutput::instance(), &python::PythonOutput::stdErrLine);
        auto argument = built(QStringLiteral("broken"), pythonDictionary(definition));
        auto* selector = widgetOf<SelectorStringWidget>(argument);
        emit selector->selectButton()->released();
        // The list opens even when the names can't be had. It is simply empty, and the field keeps
        // its text x.
        QVERIFY(selector->isListShown());
        QCOMPARE(selector->valueTable()->rowCount(), 0);
        QCOMPARE(selector->text(), QStringLiteral("x"));
        // Pushes out buffered lines so that the spy has all of them before they are counted.
        python::PythonOutput::instance()->flush();
        int seen = 0;
        // A traceback spans several lines, so only its first line is counted. qAsConst keeps the
        // loop from detaching the spy's list.
        for (const QList<QVariant>& line : qAsConst(errorLines))
            seen += line.first().toString().startsWith(QLatin1String("Traceback")) ? 1 : 0;
        QCOMPARE(seen, tracebacks);
        // Both failures log exactly one error, with or without a traceback.
        QCOMPARE(m_errors->entries().size(), 1);
        emit selector->selectButton()->released();
        QVERIFY(!selector->lineEdit()->isHidden());
    }

    void selectorLinkedCopy()
    {
        auto argument = built(
            QStringLiteral("linkedSelector"),
            pythonDictionary(QStringLiteral("{'selector': lambda: ['A', 'B'], 'default': 'A'}")));
        auto* selector = widgetOf<SelectorStringWidget>(argument);
        std::unique_ptr<QWidget> made(argument->createWidget());
        auto* copy = qobject_cast<SelectorStringWidget*>(made.get());
        argument->setSearchWidget(copy);
        // Typed into the copy's line edit with both lists closed; the names travel as plain text
        // in either direction.
        copy->lineEdit()->setText(QStringLiteral("B"));
        QCOMPARE(selector->text(), QStringLiteral("B"));
        selector->lineEdit()->setText(QStringLiteral("A, B"));
        QCOMPARE(copy->text(), QStringLiteral("A, B"));
        argument->releaseSearchWidget();
    }

    // One field of each kind, in each shipped theme, kept in the test's folder for review.
    void screenshots()
    {
        QDialog form;
        form.setWindowTitle(QStringLiteral("Submission fields"));
        auto* layout = new QFormLayout(&form);
        // Keeps the arguments alive while the form shows their widgets. Declared after the form,
        // so it is released first.
        QList<std::shared_ptr<Argument>> arguments;
        const QList<QPair<QString, QVariantMap>> fields = {
            {"Scene", {{"type", "filename"}, {"default", "/projects/show/shot_010/lighting.ma"}}},
            {"Output folder",
             {{"type", "combo_path"},
              {"items", QStringList{"/renders/shot_010", "/renders/shot_020"}}}},
            {"Passes",
             {{"type", "list"},
              {"items", QStringList{"beauty", "diffuse", "specular", "shadow"}},
              {"default", QStringList{"beauty", "shadow"}}}},
            {"Environment",
             {{"type", "table"},
              {"default", QVariantMap{{"OCIO", "/config.ocio"}, {"LANG", "C"}}}}},
            {"Layers", pythonDictionary(QStringLiteral(
                           "{'selector': lambda: ['background', 'characters', 'fx', 'matte'], "
                           "'default': 'background, fx'}"))},
        };
        for (const auto& [label, definition] : fields) {
            auto argument = built(label, definition);
            arguments << argument;
            auto* caption = new QLabel(label);
            // The caption uses the alignment for the field's type, so it stands at the top beside
            // tall fields and in the middle beside single-line ones.
            caption->setAlignment(Qt::AlignRight | WidgetBuilder::labelAlignment(argument->type()));
            layout->addRow(caption, argument->widget());
        }
        // This list belongs to no argument; it is built directly because it needs the edit buttons
        // switched on.
        auto* pipeline = new ListWidget(nullptr, true);
        pipeline->setItems({"maya", "nuke", "houdini"});
        layout->addRow(new QLabel(QStringLiteral("Editable list")), pipeline);
        form.resize(620, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto manager = ui::ThemeManager::instance();
        // Index 4 is the Layers field, the last entry of the table above. Adding a field before it
        // would shift this.
        auto* selector = widgetOf<SelectorStringWidget>(arguments[4]);
        for (const QString theme : {QStringLiteral("Blue"), QStringLiteral("Dark")}) {
            const QString text = readShippedTheme(theme);
            QVERIFY(!text.isEmpty());
            // A theme has to be registered under its name before it can be chosen.
            manager->registerTheme(theme, text);
            manager->setTheme(theme);
            // The layouts follow the theme's sizes at the next turn of the event loop.
            QCoreApplication::processEvents();
            // The name is relative, so the picture goes to the current directory. Each theme gives
            // two, one with the selector's list closed and one with it open.
            QVERIFY(form.grab().save(QStringLiteral("fieldwidgets-%1.png").arg(theme)));
            emit selector->selectButton()->released();
            QCoreApplication::processEvents();
            QVERIFY(form.grab().save(QStringLiteral("fieldwidgets-selector-%1.png").arg(theme)));
            // Closed again so that the next theme's first picture starts from the same state.
            emit selector->selectButton()->released();
        }
        // Taken out of the layout and deleted here, ahead of the form, which would otherwise
        // delete it as its child.
        layout->removeWidget(pipeline);
        delete pipeline;
    }
};

// Supplies main with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFieldWidgets)
#include "tst_fieldwidgets.moc"
