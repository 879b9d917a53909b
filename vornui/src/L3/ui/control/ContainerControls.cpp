/*
 * Builds and refills the editors of config values that hold several items: string lists, check
 * lists, string pairs and tables. Each create() lays out a frame, fills the editor from the value
 * and then connects edits to a function that reads the whole editor back into the value. Each
 * updateWidget() goes the other way and has to avoid setting off those write functions. The check
 * lists merge their states into the stored map, while the other editors replace the stored value.
 * Connections use the editor as context and end with it, and their lambdas share ownership of the
 * value.
 */
#include "ui/control/ContainerControls.h"

#include "ui/util/ModalDialogs.h"
#include "ui/widget/AddRemoveButtons.h"
#include "ui/widget/ListWidget.h"
#include "ui/widget/TableWidget.h"

#include "config/IConfig.h"
#include "logging/LogManager.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::control {

namespace {

using ConfigPointer = std::shared_ptr<config::IConfig>;
using Widgets = IControl::Widgets;

// The temporary QDebug is gone at the end of its statement, so the text is complete when it is
// returned.
QString debugText(const QVariant& value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

// Without a main window (tests, a form on its own) the icon buttons take this size.
constexpr int CONTAINER_BUTTON_SIZE = 24;

// Both attributes are read from the value at each press of the add button, so a change made after
// the editor was built still counts.
const QString LIST_TYPE_ATTRIBUTE = QStringLiteral("list_type");
const QString COLUMN_COUNT_ATTRIBUTE = QStringLiteral("columnCount");

// The parts that each create() puts together. The frame owns its layout; the button row has no
// owner until finishButtonRow adds it to that layout.
struct ContainerFrame
{
    QFrame* frame = nullptr;
    QVBoxLayout* layout = nullptr;
    QHBoxLayout* buttons = nullptr;
};

ContainerFrame containerFrame(QWidget* parent)
{
    ContainerFrame parts;
    parts.frame = new QFrame(parent);
    parts.layout = new QVBoxLayout(parts.frame);
    parts.layout->setSpacing(0);
    parts.layout->setContentsMargins(0, 0, 0, 0);
    parts.buttons = new QHBoxLayout;
    parts.buttons->setSpacing(0);
    return parts;
}

// The button row under the editor: the buttons, then a spacer that keeps them at the left.
void finishButtonRow(const ContainerFrame& parts, const QList<QToolButton*>& buttons,
                     int spacerSize)
{
    for (QToolButton* button : buttons)
        parts.buttons->addWidget(button);
    parts.buttons->addItem(
        new QSpacerItem(spacerSize, spacerSize, QSizePolicy::Expanding, QSizePolicy::Fixed));
    // The layout stacks downwards in the order of adding, so the editor must already be in it for
    // the buttons to land underneath.
    parts.layout->addLayout(parts.buttons);
}

// The pair is ordered add, remove, and callers unpack it by position.
QPair<QToolButton*, QToolButton*> iconButtons(QFrame* frame, QWidget* editor)
{
    auto* add = new QToolButton(frame);
    auto* remove = new QToolButton(frame);
    add->setObjectName(QStringLiteral("addButton"));
    remove->setObjectName(QStringLiteral("removeButton"));
    widget::tintAddRemoveButtons(add, remove, editor, CONTAINER_BUTTON_SIZE);
    return {add, remove};
}

// The pair is ordered all, none; swapping the two would swap what the callers connect to them.
QPair<QToolButton*, QToolButton*> allNoneButtons(QFrame* frame)
{
    auto* all = new QToolButton(frame);
    auto* none = new QToolButton(frame);
    all->setObjectName(QStringLiteral("allButton"));
    all->setText(QStringLiteral("All"));
    none->setObjectName(QStringLiteral("noneButton"));
    none->setText(QStringLiteral("None"));
    return {all, none};
}

// --- string list ---

void makeItemsEditable(QListWidget* list)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        exception::assertCondition(item != nullptr, QStringLiteral(__FILE__), __LINE__,
                                   QStringLiteral("Invalid list widget item"));
        // Setting flags counts as an item change. Callers therefore run this before itemChanged is
        // connected or while the list's signals are blocked, or else the list would be written
        // during its own fill.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

// Stores the non-empty rows from top to bottom: rows "a", "" and "b" are stored as "a", "b". The
// blank row itself stays in the editor until the next refill. A text of spaces is not empty and is
// kept.
void writeStringList(QListWidget* list, const ConfigPointer& value)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        const QString text = list->item(row)->text();
        if (!text.isEmpty())
            texts.append(text);
    }
    value->setValue(texts, false);
}

// --- check lists ---

// One row per truth-value entry, in key order; toggles go to the given function.
void fillCheckRows(QTableWidget* table, const QVariantMap& map,
                   const std::function<void()>& toggled)
{
    table->clearContents();
    table->setColumnCount(2);
    int rows = 0;
    // The rows are counted first because a cell widget can only be set in a row that exists. For a
    // = true, b = "text", c = false the count is 2, and a and c become rows 0 and 1.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        rows += it.value().userType() == QMetaType::Bool ? 1 : 0;
    table->setRowCount(rows);
    int row = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().userType() != QMetaType::Bool)
            continue;
        auto* check = new QCheckBox(table);
        // Set before the signal is connected, so filling the table does not call the toggle
        // function.
        check->setChecked(it.value().toBool());
        table->setCellWidget(row, 0, check);
        // The label text is the only link from a row back to its map key, because skipped entries
        // make row numbers differ from map positions. mergedCheckStates reads it again.
        table->setCellWidget(row, 1, new QLabel(it.key(), table));
        QObject::connect(check, &QCheckBox::toggled, table, [toggled] { toggled(); });
        ++row;
    }
}

// A box signals only when its state really changes. With five boxes of which two are already
// ticked, ticking all of them calls the toggle function three times.
void setAllChecks(QTableWidget* table, bool checked)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (auto* check = qobject_cast<QCheckBox*>(table->cellWidget(row, 0)))
            check->setChecked(checked);
    }
}

// The rows' states laid over the stored map, so entries without a row stay as they are.
QVariantMap mergedCheckStates(const QTableWidget* table, QVariantMap stored)
{
    // The map is a copy, so the caller's map stays untouched. With a = true and name = "x" stored
    // and the box of a cleared, the result is a = false and name = "x".
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto* check = qobject_cast<QCheckBox*>(table->cellWidget(row, 0));
        const auto* label = qobject_cast<QLabel*>(table->cellWidget(row, 1));
        if (check && label)
            stored.insert(label->text(), check->isChecked());
    }
    return stored;
}

void prepareCheckTable(QTableWidget* table)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // The cells hold widgets instead of items, so the table's own text editing is switched off.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setColumnCount(2);
}

// --- string map and table ---

// The inner table goes straight into the frame; the table widget only carries the binding.
QTableWidget* adoptInnerTable(widget::TableWidget* editor, const ContainerFrame& parts)
{
    QTableWidget* table = editor->tableWidget();
    // Adding the table to this layout moves it from the editor to the frame. That is why hiding
    // the editor below leaves the table visible.
    parts.layout->addWidget(table);
    editor->hideButtons();
    editor->hide();
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setMinimumSize(300, 200);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    return table;
}

void resizeToContents(QTableWidget* table)
{
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// Each setItem counts as an item change, so this must run before itemChanged is connected or with
// the table's signals blocked. Otherwise a half-filled map would be written over the stored one.
void fillStringMap(QTableWidget* table, const StringMap& map)
{
    table->clear();
    table->setColumnCount(2);
    table->setRowCount(map.size());
    for (int row = 0; row < map.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(map.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(map.at(row).second));
    }
    resizeToContents(table);
}

void writeStringMap(const QTableWidget* table, const ConfigPointer& value)
{
    StringMap map;
    // With fewer than two columns there are no pairs to read, and an empty map is stored.
    if (table->columnCount() >= 2) {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* key = table->item(row, 0);
            const QTableWidgetItem* text = table->item(row, 1);
            if (!key || key->text().isEmpty())
                continue;
            // A key whose second cell has no item is kept with an empty text.
            map.append({key->text(), text ? text->text() : QString()});
        }
    }
    value->setValue(QVariant::fromValue(map), false);
}

void fillTable(QTableWidget* table, const type::Table& rows)
{
    table->clear();
    // The first row decides the width. Rows of 2, 3 and 1 cells give two columns: the third cell
    // of the second row is not shown, and the third row has no item in its second column.
    const int columns = rows.isEmpty() ? 0 : rows.first().size();
    table->setRowCount(rows.size());
    table->setColumnCount(columns);
    for (int row = 0; row < rows.size(); ++row) {
        // The cast gives std::min two arguments of one type, and the smaller bound keeps at()
        // inside a row that is shorter than the first.
        for (int column = 0; column < std::min(columns, int(rows.at(row).size())); ++column)
            table->setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
    }
    resizeToContents(table);
}

void writeTable(const QTableWidget* table, const ConfigPointer& value)
{
    type::Table rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QVector<QString> cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            // A cell without an item is left out and not stored as an empty text, so a row that
            // came in shorter goes back with its own length. Rows whose cells are all blank are
            // still stored, unlike in the string list and the string map.
            if (const QTableWidgetItem* item = table->item(row, column))
                cells.append(item->text());
        }
        rows.append(cells);
    }
    value->setValue(QVariant::fromValue(rows), false);
}

// Each selected row once, the highest first.
void removeSelectedRows(QTableWidget* table)
{
    QList<int> rows;
    for (const QTableWidgetItem* item : table->selectedItems()) {
        // A row with several selected cells turns up once per cell, and removing it twice would
        // take out a neighbour as well.
        if (!rows.contains(item->row()))
            rows.append(item->row());
    }
    // Removing a row moves the rows below it up. With rows 1 and 3 selected, 3 goes first and 1
    // keeps its number; the other way round, 3 would by then mean the former row 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows))
        table->removeRow(row);
}

// Null for an editor of another kind, which the updateWidget functions treat as nothing to do.
QTableWidget* innerTableOf(QWidget* editor)
{
    auto* tables = qobject_cast<widget::TableWidget*>(editor);
    return tables ? tables->tableWidget() : nullptr;
}

// A table editor writes itself back after a removal and after every cell edit.
void writeBackOnEdit(QWidget* editor, QToolButton* remove, QTableWidget* table,
                     const ConfigPointer& value,
                     void (*write)(const QTableWidget*, const ConfigPointer&))
{
    QObject::connect(remove, &QToolButton::released, editor, [table, value, write] {
        removeSelectedRows(table);
        // Removing rows changes no item, so itemChanged stays silent and the write has to be made
        // here.
        write(table, value);
    });
    // The direct call puts the edit into the value before the table carries on. It also answers
    // changes made by code, so later fills have to block the table's signals.
    QObject::connect(
        table, &QTableWidget::itemChanged, editor, [table, value, write] { write(table, value); },
        Qt::DirectConnection);
}

} // namespace

Qt::Alignment ContainerControl::labelAlignment() const
{
    // A container's frame is tall, so its label sits level with the top of the editor and not at
    // its middle.
    return Qt::AlignTop;
}

// --- QStringListControl ---

Widgets QStringListControl::create(QWidget* parent, const ConfigPointer& value)
{
    const ContainerFrame parts = containerFrame(parent);
    auto* editor = new widget::ListWidget(parts.frame, false);
    QListWidget* list = editor->listWidget();
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Filled and made editable before itemChanged is connected below, so building the editor does
    // not write the value.
    editor->setItems(value->value().toStringList());
    makeItemsEditable(list);
    parts.layout->addWidget(editor);

    const auto [add, remove] = iconButtons(parts.frame, editor);
    finishButtonRow(parts, {add, remove}, 5);

    QObject::connect(add, &QToolButton::clicked, editor, [editor, list, value] {
        QString text = QStringLiteral("New");
        if (value->attribute(LIST_TYPE_ATTRIBUTE).toString() == QLatin1String("directory")) {
            ui::util::FileRequest request;
            request.kind = ui::util::FileRequest::Kind::Directory;
            request.caption = QStringLiteral("Choose path");
            request.options = QFileDialog::ShowDirsOnly;
            request.parent = list;
            text = ui::util::chooseFile(request);
            // An empty path means that no directory was chosen: no row is added and nothing is
            // written.
            if (text.isEmpty())
                return;
        }
        // Giving the list as parent appends the item at its end.
        auto* item = new QListWidgetItem(text, list);
        // Making the item editable is an item change: the list is written with it.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list->setCurrentItem(item);
        // The row is already stored with its first text at this point; finishing the edit with
        // another text changes the item and writes the list again.
        list->editItem(item);
    });
    QObject::connect(remove, &QToolButton::clicked, editor, [list, value] {
        // Deleting an item also takes it out of its list. This sends no itemChanged, hence the
        // explicit write after it.
        qDeleteAll(list->selectedItems());
        writeStringList(list, value);
    });
    QObject::connect(
        list, &QListWidget::itemChanged, editor, [list, value] { writeStringList(list, value); },
        Qt::DirectConnection);
    return {parts.frame, editor};
}

void QStringListControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* lists = qobject_cast<widget::ListWidget*>(editor);
    if (!lists)
        return;
    QListWidget* list = lists->listWidget();
    // Without this, making the items editable would run writeStringList in the middle of the
    // refill.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(value->value().toStringList());
    makeItemsEditable(list);
}

// --- QVariantMapControl ---

QVariantMap QVariantMapControl::readMap(const QVariant& variant)
{
    // Each inner map is wrapped as an entry of a plain map. Such entries are not truth values, so
    // fillCheckRows gives them no row and mergedCheckStates carries them over. Other values go
    // through toMap(), which is empty for something it cannot convert.
    if (variant.userType() == qMetaTypeId<QVariantMapMap>()) {
        QVariantMap map;
        const QVariantMapMap nested = variant.value<QVariantMapMap>();
        for (auto it = nested.cbegin(); it != nested.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return variant.toMap();
}

Widgets QVariantMapControl::create(QWidget* parent, const ConfigPointer& value)
{
    const ContainerFrame parts = containerFrame(parent);
    auto* editor = new widget::TableWidget(parts.frame);
    editor->hideButtons();
    QTableWidget* table = editor->tableWidget();
    prepareCheckTable(table);
    table->setMinimumSize(300, 50);
    // Toggles only queue a write, so a burst of them, such as one press of "All", ends in a single
    // update.
    const auto queue = [editor, value] {
        editor->queueConfigUpdate(value);
    };
    fillCheckRows(table, readMap(value->value()), queue);
    table->resizeColumnsToContents();
    // Every row gets the height of the tallest cell plus 2: cells of 17 and 22 pixels give rows of
    // 24. Equal minimum, maximum and default sizes hold the rows at that height.
    int tallest = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            if (const QWidget* cell = table->cellWidget(row, column))
                tallest = std::max(tallest, cell->sizeHint().height());
        }
    }
    // Without rows the tallest cell is 0, and the limits would squeeze rows added by a later
    // refill to 2 pixels.
    if (table->rowCount() > 0) {
        table->verticalHeader()->setMinimumSectionSize(tallest + 2);
        table->verticalHeader()->setMaximumSectionSize(tallest + 2);
        table->verticalHeader()->setDefaultSectionSize(tallest + 2);
    }
    parts.layout->addWidget(editor);

    const auto [all, none] = allNoneButtons(parts.frame);
    finishButtonRow(parts, {all, none}, 1);
    QObject::connect(all, &QToolButton::released, editor, [table, queue] {
        setAllChecks(table, true);
        // Queued here as well, so a press asks for a write even if no box changed.
        queue();
    });
    QObject::connect(none, &QToolButton::released, editor, [table, queue] {
        setAllChecks(table, false);
        queue();
    });
    parts.frame->setMinimumHeight(100);
    parts.frame->setMaximumHeight(350);
    return {parts.frame, editor};
}

void QVariantMapControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* tables = qobject_cast<widget::TableWidget*>(editor);
    if (!tables)
        return;
    QTableWidget* table = tables->tableWidget();
    // A refill makes new check boxes, so the function that queues the write is handed over again.
    // The boxes are set before they are connected, so the refill itself does not call it.
    fillCheckRows(table, readMap(value->value()),
                  [tables, value] { tables->queueConfigUpdate(value); });
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// --- QVariantMapMapControl ---

namespace {

void writeMapMapNow(const QTableWidget* table, const ConfigPointer& value)
{
    // The stored map is read again at each write, so entries that changed elsewhere since the
    // editor was built are not overwritten with old contents.
    value->setValue(mergedCheckStates(table, QVariantMapControl::readMap(value->value())), false);
}

} // namespace

Widgets QVariantMapMapControl::create(QWidget* parent, const ConfigPointer& value)
{
    const ContainerFrame parts = containerFrame(parent);
    auto* editor = new widget::TableWidget(parts.frame);
    editor->hideButtons();
    QTableWidget* table = editor->tableWidget();
    prepareCheckTable(table);
    table->setMinimumSize(0, 0);
    const QVariantMap map = QVariantMapControl::readMap(value->value());
    logging::LogManager::log(LOG_LEVEL_VERBOSE,
                             QStringLiteral("Map is %1").arg(debugText(value->value())),
                             QStringLiteral(__FILE__), __LINE__);
    // Unlike in QVariantMapControl, each toggle writes at once, with no queue in between.
    fillCheckRows(table, map, [table, value] { writeMapMapNow(table, value); });
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    parts.layout->addWidget(editor);

    const auto [all, none] = allNoneButtons(parts.frame);
    finishButtonRow(parts, {all, none}, 5);
    // Each resulting toggle writes by itself.
    QObject::connect(all, &QToolButton::released, editor, [table] { setAllChecks(table, true); });
    QObject::connect(none, &QToolButton::released, editor, [table] { setAllChecks(table, false); });
    // The limits are nested: the frame may be 200 high and the editor 150, which leaves 50 for the
    // buttons, and the table stays within the editor at 120.
    parts.frame->setMaximumSize(600, 200);
    editor->setMaximumSize(600, 150);
    table->setMaximumSize(600, 120);
    return {parts.frame, editor};
}

void QVariantMapMapControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* tables = qobject_cast<widget::TableWidget*>(editor);
    if (!tables)
        return;
    logging::LogManager::log(LOG_LEVEL_VERBOSE,
                             QStringLiteral("Updating map map %1").arg(debugText(value->value())),
                             QStringLiteral(__FILE__), __LINE__);
    QTableWidget* table = tables->tableWidget();
    // This silences the table only. The check boxes send their own signals and stay quiet because
    // their states are set before they are connected.
    const QSignalBlocker blocker(table);
    fillCheckRows(table, QVariantMapControl::readMap(value->value()),
                  [table, value] { writeMapMapNow(table, value); });
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// --- StringMapControl ---

Widgets StringMapControl::create(QWidget* parent, const ConfigPointer& value)
{
    const ContainerFrame parts = containerFrame(parent);
    auto* editor = new widget::TableWidget(parts.frame);
    QTableWidget* table = adoptInnerTable(editor, parts);
    // Comes before writeBackOnEdit connects itemChanged, so the first fill is not written back.
    fillStringMap(table, convertedValue<StringMap>(value->value()));

    const auto [add, remove] = iconButtons(parts.frame, editor);
    finishButtonRow(parts, {add, remove}, 5);
    QObject::connect(add, &QToolButton::released, editor, [table, value] {
        {
            // Without the blocker, setting "From" would already store a pair with an empty text,
            // and setting "To" would store it again. The finished row is written once, after this
            // scope.
            const QSignalBlocker blocker(table);
            const int row = table->rowCount();
            // Ensures the two columns of a pair without ever dropping one.
            table->setColumnCount(std::max(2, table->columnCount()));
            table->insertRow(row);
            table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("From")));
            table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("To")));
            resizeToContents(table);
            table->setColumnWidth(0, std::max(150, table->columnWidth(0)));
        }
        writeStringMap(table, value);
    });
    writeBackOnEdit(editor, remove, table, value, &writeStringMap);
    return {parts.frame, editor};
}

void StringMapControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    if (QTableWidget* table = innerTableOf(editor)) {
        // The refill sets items cell by cell, and each of them would otherwise write the partly
        // filled table back.
        const QSignalBlocker blocker(table);
        fillStringMap(table, convertedValue<StringMap>(value->value()));
    }
}

// --- TableControl ---

Widgets TableControl::create(QWidget* parent, const ConfigPointer& value)
{
    const ContainerFrame parts = containerFrame(parent);
    auto* editor = new widget::TableWidget(parts.frame);
    QTableWidget* table = adoptInnerTable(editor, parts);
    fillTable(table, convertedValue<type::Table>(value->value()));

    const auto [add, remove] = iconButtons(parts.frame, editor);
    finishButtonRow(parts, {add, remove}, 5);
    QObject::connect(add, &QToolButton::released, editor, [table, value] {
        const QVariant wanted = value->attribute(COLUMN_COUNT_ATTRIBUTE);
        // An unset attribute, a 0 and a text that is not a number all give two columns; "3" gives
        // three.
        const int columns = wanted.isValid() && wanted.toInt() != 0 ? wanted.toInt() : 2;
        {
            const QSignalBlocker blocker(table);
            const int row = table->rowCount();
            table->insertRow(row);
            // This sets the width of the whole table, not just of the new row.
            table->setColumnCount(columns);
            // The blank items are needed: writeTable leaves out cells without an item, and
            // editItem below needs one to open.
            for (int column = 0; column < columns; ++column)
                table->setItem(row, column, new QTableWidgetItem(QString()));
            resizeToContents(table);
            for (int column = 0; column < columns; ++column)
                table->setColumnWidth(column, std::max(50, table->columnWidth(column)));
            table->setCurrentCell(row, 0);
        }
        // One write for the finished row, since the changes above were made with signals blocked.
        writeTable(table, value);
        // The new row was added at the end, so it is the last one; its first cell opens for
        // typing.
        table->editItem(table->item(table->rowCount() - 1, 0));
    });
    writeBackOnEdit(editor, remove, table, value, &writeTable);
    return {parts.frame, editor};
}

void TableControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    if (QTableWidget* table = innerTableOf(editor)) {
        // Keeps writeTable from storing a partly filled table during the refill.
        const QSignalBlocker blocker(table);
        fillTable(table, convertedValue<type::Table>(value->value()));
    }
}

} // namespace ui::control
