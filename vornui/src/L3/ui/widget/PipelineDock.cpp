/*
 * Shows the developer names and typed variables of the pipeline side by side and writes edits to
 * PreferenceManager. A map from type name to a pair of functions makes each variable's value
 * editor and reads it back, so the table code needs no case per type. A value edit goes from the
 * editor's signal through saveVariableValues() and collectVariables() to the store, while adding,
 * removing, renaming and retyping end in populateVariables(), which rebuilds the rows. Row numbers
 * tie the table to m_variableNames, so the two are refilled together. Change signals trigger
 * saving, so they are blocked or not yet connected while code fills a widget.
 */
#include "ui/widget/PipelineDock.h"

#include "ui/widget/ListWidget.h"
#include "ui/widget/TableWidget.h"

#include "util/Assert.h"
#include "util/Constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <climits>
#include <functional>

namespace ui {
namespace widget {

using preference::Preference;
using preference::PreferenceManager;

namespace {

// The values are the table's column indexes and match the order of the header labels in
// populateVariables(); a new column also changes the count of 3 there and in Form::setup().
enum VariableColumn { NAME_COLUMN = 0, TYPE_COLUMN = 1, VALUE_COLUMN = 2 };

// Each variable type: an editor made from a value, whose changes save the dock's values, and
// the value read back from such an editor (invalid from an editor of another type).
struct VariableType
{
    std::function<QWidget*(const QVariant& value, PipelineDock* dock)> create;
    // Picked by the type shown in the row's box, which right after a type change no longer fits
    // the editor, so it has to accept a widget of another kind.
    std::function<QVariant(QWidget* editor)> read;
};

// Rows of the table fit their editors; a few lines are enough, the editors scroll.
void limitHeight(QWidget* editor, int lines)
{
    // An upper bound in pixels: with a line spacing of 16, 4 lines give 4 * 16 + 12 = 76. Row
    // heights follow it, so a long text does not stretch its row.
    editor->setMaximumHeight(editor->fontMetrics().lineSpacing() * lines + 12);
}

template<typename Editor> QVariant readAs(QWidget* editor, QVariant (*value)(Editor*))
{
    // A spin box read as a QCheckBox gives null here, and so an invalid QVariant.
    auto* typed = qobject_cast<Editor*>(editor);
    return typed ? value(typed) : QVariant();
}

const QMap<QString, VariableType>& variableTypes()
{
    // Built on the first call and shared from then on, so iterators from separate calls belong to
    // one map and can be compared, as the constFind() and constEnd() pairs below do.
    static const QMap<QString, VariableType> types = {
        {TYPE_NAME_BOOLEAN,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new QCheckBox;
              // Set before the connection is made, as in the other editors, so filling in the
              // stored value does not save it again.
              editor->setChecked(value.toBool());
              QObject::connect(editor, &QCheckBox::toggled, dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<QCheckBox>(editor,
                                       [](QCheckBox* box) -> QVariant { return box->isChecked(); });
          }}},
        {TYPE_NAME_TEXT,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new QPlainTextEdit;
              editor->setPlainText(value.toString());
              limitHeight(editor, 4);
              QObject::connect(editor, &QPlainTextEdit::textChanged, dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<QPlainTextEdit>(
                  editor, [](QPlainTextEdit* text) -> QVariant { return text->toPlainText(); });
          }}},
        {TYPE_NAME_STRINGLIST,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new ListWidget(nullptr, true);
              editor->setItems(value.toStringList());
              // Developers fix a text where it stands.
              editor->listWidget()->setEditTriggers(QAbstractItemView::DoubleClicked);
              limitHeight(editor, 7);
              QObject::connect(editor, &ListWidget::valueChanged, dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<ListWidget>(editor,
                                        [](ListWidget* list) -> QVariant { return list->items(); });
          }}},
        {TYPE_NAME_STRINGMAP,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new TableWidget;
              editor->setMap(value.toMap());
              limitHeight(editor, 7);
              QObject::connect(editor, &TableWidget::valueChanged, dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<TableWidget>(editor, [](TableWidget* table) -> QVariant {
                  // A row still without its key is no entry yet.
                  StringMap entries;
                  for (const StringMapItem& entry : table->stringMap()) {
                      if (!entry.first.isEmpty())
                          entries.append(entry);
                  }
                  // The result holds a StringMap, although the editor was filled from a
                  // QVariantMap. Of the rows (a, 1) and (no key, 2) only (a, 1) is in it.
                  return QVariant::fromValue(entries);
              });
          }}},
        {TYPE_NAME_INTEGER,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new QSpinBox;
              // The range goes first: a new QSpinBox allows 0 to 99 and would cut a stored 500
              // down to 99.
              editor->setRange(INT_MIN, INT_MAX);
              editor->setValue(value.toInt());
              QObject::connect(editor, qOverload<int>(&QSpinBox::valueChanged), dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<QSpinBox>(editor,
                                      [](QSpinBox* spin) -> QVariant { return spin->value(); });
          }}},
        {TYPE_NAME_REAL,
         {[](const QVariant& value, PipelineDock* dock) -> QWidget* {
              auto* editor = new QDoubleSpinBox;
              editor->setRange(-DBL_MAX, DBL_MAX);
              // Also ahead of setValue(), which rounds to the decimals in force: the default of 2
              // would turn 0.123456 into 0.12.
              editor->setDecimals(6);
              editor->setValue(value.toDouble());
              QObject::connect(editor, qOverload<double>(&QDoubleSpinBox::valueChanged), dock,
                               &PipelineDock::saveVariableValues);
              return editor;
          },
          [](QWidget* editor) {
              return readAs<QDoubleSpinBox>(
                  editor, [](QDoubleSpinBox* spin) -> QVariant { return spin->value(); });
          }}},
    };
    return types;
}

// Returns the "+" button and hands back the "-" button through removeButton, which is written
// without a check and must not be null. The buttons do nothing until loadDevelopers() and
// initialize() connect them.
QToolButton* addButtonRow(QWidget* parent, QVBoxLayout* layout, const QString& rowName,
                          const QString& addName, QToolButton** removeButton,
                          const QString& removeName)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(rowName);
    row->setSpacing(0);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* add = new QToolButton(parent);
    add->setObjectName(addName);
    add->setText(QStringLiteral("+"));
    auto* remove = new QToolButton(parent);
    remove->setObjectName(removeName);
    remove->setText(QStringLiteral("-"));
    row->addWidget(add);
    row->addWidget(remove);
    layout->addLayout(row);
    *removeButton = remove;
    return add;
}

// The frame belongs to parent and the new vertical layout to the frame, so the caller deletes
// neither. frameLayout receives that layout for the caller to fill and must not be null.
QFrame* addFrame(QWidget* parent, QHBoxLayout* layout, const QString& name,
                 QVBoxLayout** frameLayout, const QString& layoutName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* vertical = new QVBoxLayout(frame);
    vertical->setObjectName(layoutName);
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    *frameLayout = vertical;
    return frame;
}

// The texts come in row order, which for the sorted developers list is the sort order;
// saveDevelopers() relies on this when it compares two results.
QStringList listTexts(QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        exception::assertCondition(item != nullptr, QStringLiteral(__FILE__), __LINE__,
                                   QStringLiteral("Invalid list widget item in pipeline "
                                                  "developers list"));
        texts << item->text();
    }
    return texts;
}

} // namespace

// Plain pointers to the widgets needed after setup. Qt's parent chain under the dock owns them, so
// destroying a Form deletes no widget.
struct PipelineDock::Form
{
    QWidget* contents = nullptr;
    QListWidget* developersList = nullptr;
    QToolButton* addDeveloperButton = nullptr;
    QToolButton* removeDeveloperButton = nullptr;
    QTableWidget* variablesTable = nullptr;
    QToolButton* addVariableButton = nullptr;
    QToolButton* removeVariableButton = nullptr;

    void setup(PipelineDock* dock)
    {
        dock->setObjectName(QStringLiteral("PipelineDock"));
        dock->setWindowTitle(PipelineDock::tr("Pipeline"));
        contents = new QWidget(dock);
        contents->setObjectName(QStringLiteral("dockWidgetContents"));
        auto* horizontal = new QHBoxLayout(contents);
        horizontal->setObjectName(QStringLiteral("horizontalLayout"));

        QVBoxLayout* developers = nullptr;
        QFrame* developersFrame = addFrame(contents, horizontal, QStringLiteral("developersFrame"),
                                           &developers, QStringLiteral("verticalLayout"));
        developersFrame->setMaximumWidth(200);
        auto* developersLabel = new QLabel(PipelineDock::tr("Developers (usernames)"));
        developersLabel->setObjectName(QStringLiteral("developersLabel"));
        developers->addWidget(developersLabel);
        developersList = new QListWidget(developersFrame);
        developersList->setObjectName(QStringLiteral("developersList"));
        developersList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        developersList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // With sorting on, an added or renamed entry moves to its sorted place, so a row number
        // must not be kept across a change.
        developersList->setSortingEnabled(true);
        developers->addWidget(developersList);
        addDeveloperButton =
            addButtonRow(developersFrame, developers, QStringLiteral("developerButtonLayout"),
                         QStringLiteral("addDeveloperButton"), &removeDeveloperButton,
                         QStringLiteral("removeDeveloperButton"));

        QVBoxLayout* variables = nullptr;
        QFrame* variablesFrame = addFrame(contents, horizontal, QStringLiteral("variablesFrame"),
                                          &variables, QStringLiteral("verticalLayout_2"));
        auto* variablesLabel = new QLabel(PipelineDock::tr("System wide variables"));
        variablesLabel->setObjectName(QStringLiteral("variablesLabel"));
        variables->addWidget(variablesLabel);
        variablesTable = new QTableWidget(0, 3, variablesFrame);
        variablesTable->setObjectName(QStringLiteral("variablesTable"));
        variablesTable->verticalHeader()->hide();
        variablesTable->horizontalHeader()->setStretchLastSection(false);
        variables->addWidget(variablesTable);
        addVariableButton =
            addButtonRow(variablesFrame, variables, QStringLiteral("variablesButtonLayout"),
                         QStringLiteral("addVariableButton"), &removeVariableButton,
                         QStringLiteral("removeVariableButton"));
        dock->setWidget(contents);
    }
};

// Builds the widgets only; nothing is read from the store and no button is connected until
// initialize().
PipelineDock::PipelineDock(QWidget* parent)
    : QDockWidget(parent)
    , ui(std::make_unique<Form>())
{
    ui->setup(this);
}

// Defined here, where Form is complete, since unique_ptr needs the full type to delete it.
PipelineDock::~PipelineDock() = default;

// A second call would append the developers again and double the connections, so that one click on
// "+" would open the name dialog twice.
void PipelineDock::initialize()
{
    loadDevelopers();
    populateVariables();
    connect(ui->variablesTable, &QTableWidget::cellChanged, this, &PipelineDock::renameVariable);
    connect(ui->addVariableButton, &QToolButton::released, this, &PipelineDock::addVariable);
    connect(ui->removeVariableButton, &QToolButton::released, this, &PipelineDock::removeVariables);
}

// Fills and tidies the list before connecting itemChanged, so loading saves nothing. m_developers
// is taken after the tidying: a stored list of bob, blank, ann is remembered as ann, bob, and the
// store keeps its own form until an edit changes that result.
void PipelineDock::loadDevelopers()
{
    ui->developersList->addItems(PreferenceManager::pipelineDevelopers());
    tidyDevelopers();
    m_developers = listTexts(ui->developersList);
    connect(ui->developersList, &QListWidget::itemChanged, this, &PipelineDock::saveDevelopers);
    connect(ui->addDeveloperButton, &QToolButton::released, this, &PipelineDock::addDeveloper);
    connect(ui->removeDeveloperButton, &QToolButton::released, this,
            &PipelineDock::removeDevelopers);
}

// Drops entries that are empty or only whitespace. The blocker is needed because setFlags() on an
// item in the list reports itemChanged, which would lead back here through saveDevelopers().
void PipelineDock::tidyDevelopers()
{
    static const QRegularExpression blank(QStringLiteral("^\\s*$"));
    const QSignalBlocker blocker(ui->developersList);
    // Called for its assertion alone, so that the loop below can use item(row) unchecked.
    listTexts(ui->developersList);
    // Runs from the bottom up, as deleting an item moves the rows after it up by one.
    for (int row = ui->developersList->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = ui->developersList->item(row);
        if (blank.match(item->text()).hasMatch())
            delete item;
        else
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void PipelineDock::saveDevelopers()
{
    tidyDevelopers();
    const QStringList developers = listTexts(ui->developersList);
    // m_developers is the list as last loaded or saved; an itemChanged that leaves the texts as
    // they were causes no write.
    if (developers == m_developers)
        return;
    PreferenceManager::setPipelineDevelopers(developers);
    m_developers = developers;
}

// Nothing is stored here: the typed text arrives through itemChanged and saveDevelopers(), and an
// entry left blank is dropped by the next tidyDevelopers().
void PipelineDock::addDeveloper()
{
    auto* item = new QListWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    {
        const QSignalBlocker blocker(ui->developersList);
        ui->developersList->addItem(item);
    }
    ui->developersList->setCurrentItem(item);
    ui->developersList->editItem(item);
}

void PipelineDock::removeDevelopers()
{
    {
        const QSignalBlocker blocker(ui->developersList);
        // Deleting a QListWidgetItem also takes it out of its list, but reports no itemChanged;
        // hence the direct call of saveDevelopers() afterwards.
        qDeleteAll(ui->developersList->selectedItems());
    }
    saveDevelopers();
}

// The blocker keeps setItem() from reporting cellChanged, which would reach renameVariable(). Rows
// and m_variableNames grow in step, and a preference whose type is not in variableTypes() gets
// neither, so m_variableNames.at(row) is the stored name of that row.
void PipelineDock::populateVariables()
{
    QTableWidget* table = ui->variablesTable;
    const QSignalBlocker blocker(table);
    // Dropping the rows also deletes their items and cell widgets, so this must not run inside a
    // signal of one of them.
    table->setRowCount(0);
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({tr("Name"), tr("Type"), tr("Value")});
    m_variableNames.clear();

    const preference::PreferenceMap preferences = PreferenceManager::pipelinePreferences();
    for (auto it = preferences.constBegin(); it != preferences.constEnd(); ++it) {
        const std::shared_ptr<Preference>& preference = it.value();
        const auto type = variableTypes().constFind(preference->type());
        if (type == variableTypes().constEnd())
            continue;
        const int row = table->rowCount();
        table->insertRow(row);

        auto* name = new QTableWidgetItem(it.key());
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        table->setItem(row, NAME_COLUMN, name);

        // Type and value cells hold widgets; their items only keep the cells from editing.
        auto* typeItem = new QTableWidgetItem;
        typeItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, TYPE_COLUMN, typeItem);
        auto* typeFrame = new QFrame;
        typeFrame->setContentsMargins(0, 0, 0, 0);
        auto* typeLayout = new QVBoxLayout(typeFrame);
        typeLayout->setSpacing(0);
        typeLayout->setContentsMargins(0, 0, 0, 0);
        // collectVariables() finds this box with findChild() on the cell's frame, so it has to
        // stay the only combo box in there.
        auto* typeBox = new QComboBox(typeFrame);
        typeBox->addItems(PREFERENCE_FIELD_TYPES);
        typeBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        typeBox->setFixedWidth(typeBox->sizeHint().width());
        typeBox->setCurrentText(preference->type());
        typeLayout->addWidget(typeBox);
        // Keeps the box at the top of a row made tall by its value editor, level with the name.
        typeLayout->addSpacerItem(
            new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
        table->setCellWidget(row, TYPE_COLUMN, typeFrame);
        // The rebuild deletes the box, so it waits until the box's signal is done.
        connect(typeBox, &QComboBox::currentTextChanged, this, [this] {
            saveVariableTypes();
            QMetaObject::invokeMethod(this, &PipelineDock::populateVariables, Qt::QueuedConnection);
        });

        auto* valueItem = new QTableWidgetItem;
        valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, VALUE_COLUMN, valueItem);
        table->setCellWidget(row, VALUE_COLUMN, type->create(preference->value(), this));
        m_variableNames << it.key();
    }
    if (table->rowCount() > 0) {
        table->resizeColumnsToContents();
        table->resizeRowsToContents();
    }
}

QWidget* PipelineDock::variableEditor(int row) const
{
    return ui->variablesTable->cellWidget(row, VALUE_COLUMN);
}

// Builds new Preference objects from what the table shows, not from the store. Right after a type
// change the editor is still the old one: an integer row switched to boolean is read as a
// QCheckBox, finds a QSpinBox and yields the new type with an invalid value.
preference::PreferenceMap PipelineDock::collectVariables() const
{
    preference::PreferenceMap variables;
    QTableWidget* table = ui->variablesTable;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* nameItem = table->item(row, NAME_COLUMN);
        const QWidget* typeFrame = table->cellWidget(row, TYPE_COLUMN);
        const QComboBox* typeBox = typeFrame ? typeFrame->findChild<QComboBox*>() : nullptr;
        QWidget* editor = variableEditor(row);
        const QString name = nameItem ? nameItem->text() : QString();
        const QString type = typeBox ? typeBox->currentText() : QString();
        // A row without a name, a type or an editor is left out silently.
        if (name.isEmpty() || type.isEmpty() || !editor)
            continue;
        const auto reader = variableTypes().constFind(type);
        const QVariant value =
            reader == variableTypes().constEnd() ? QVariant() : reader->read(editor);
        variables.insert(name, std::make_shared<Preference>(name, type, LEVEL_STUDIO_DEFAULTS,
                                                            value, ALL_USERS, 0, false, 1));
    }
    return variables;
}

// The editors' signals do not tell the row, so one change saves the whole table: with 5 complete
// rows, a character typed in a text editor makes 5 calls of savePreference().
void PipelineDock::saveVariableValues()
{
    const preference::PreferenceMap variables = collectVariables();
    for (const std::shared_ptr<Preference>& variable : variables)
        PreferenceManager::savePreference(variable);
}

// Hands over all collected rows, also those whose type did not change. It has to run before the
// queued populateVariables(), which refills the type boxes from the store.
void PipelineDock::saveVariableTypes()
{
    const preference::PreferenceMap variables = collectVariables();
    for (const std::shared_ptr<Preference>& variable : variables)
        PreferenceManager::updatePreferenceType(variable);
}

void PipelineDock::addVariable()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Variable name"));
    dialog.setLabelText(tr("Name"));
    // A cancelled dialog adds nothing; an empty name is the store's to refuse.
    if (dialog.exec() != QDialog::Accepted)
        return;
    addVariableNamed(dialog.textValue());
}

bool PipelineDock::addVariableNamed(const QString& name)
{
    if (PreferenceManager::addPipelinePreference(name)) {
        // A direct rebuild works here because addVariable() is started by a button outside the
        // table, not by a widget that the rebuild deletes.
        populateVariables();
        return true;
    }
    QMessageBox::warning(this, tr("Illegal variable name"),
                         tr("An illegal variable name was entered, most likely a variable already "
                            "exists with that name."),
                         QMessageBox::Ok);
    return false;
}

// Only a selected name cell removes its variable; selecting just the type or value cell does
// nothing. The rebuild waits until after the loop because it deletes the selected items.
void PipelineDock::removeVariables()
{
    const QList<QTableWidgetItem*> selected = ui->variablesTable->selectedItems();
    for (const QTableWidgetItem* item : selected) {
        if (item->column() == NAME_COLUMN)
            PreferenceManager::removePreference(item->text());
    }
    populateVariables();
}

// The cell already holds the new text, so the old name comes from m_variableNames: with names a
// and b, editing row 1 to c asks the store to rename b to c. The rebuild then shows what the store
// holds, whether or not it took the name.
void PipelineDock::renameVariable(int row, int column)
{
    if (column != NAME_COLUMN || row >= m_variableNames.size())
        return;
    const QSignalBlocker blocker(ui->variablesTable);
    PreferenceManager::renamePipelinePreference(m_variableNames.at(row),
                                                ui->variablesTable->item(row, column)->text());
    // The rebuild deletes the item whose change is being reported.
    QMetaObject::invokeMethod(this, &PipelineDock::populateVariables, Qt::QueuedConnection);
}

} // namespace widget
} // namespace ui
