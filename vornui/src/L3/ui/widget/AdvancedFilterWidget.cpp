/*
 * Builds a pop-up in which the user composes a search from a model's columns, one table row per
 * chosen field. setModel collects the column titles, the combo offers those not yet in use, and
 * addField turns a pick into a label, an editor and a remove button. Edits, additions, removals
 * and the Clear button all end in emitSearchText, which joins the editors' conditions and sends
 * them out as searchUpdated. The table rows, m_rowEditors and m_usedFields describe the same set
 * of fields and have to change together, after which fitToRows and rebuildCombo bring the display
 * in line.
 */
#include "ui/widget/AdvancedFilterWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "model/VornItemModel.h"
#include "supervisor/record/ListTable.h"
#include "ui/widget/DynamicSearchFieldWidget.h"
#include "util/TimeText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

// Serves both as the combo's resting entry and as the value addField ignores, so a column with
// exactly this title could not be added.
const QString ADD_TEXT = QStringLiteral("Add...");
// Job columns without a value to compare against, and those holding dates.
const QStringList EXCLUDED_HEADERS{type::list::jobTitles().at(type::list::JobSlots),
                                   type::list::jobTitles().at(type::list::JobEta),
                                   type::list::jobTitles().at(type::list::JobProgress)};
// Matched against header text, not column numbers, so the test holds wherever the column stands in
// the model.
const QStringList DATE_FIELDS{type::list::jobTitles().at(type::list::JobSubmitted),
                              type::list::jobTitles().at(type::list::JobStarted),
                              type::list::jobTitles().at(type::list::JobComplete)};
constexpr int REMOVE_BUTTON_SIDE = 22;
// Room between rows, whose editors are only as high as their own widgets.
constexpr int ROW_PADDING = 6;

// The label text is also the key by which removeField finds a row, so both sides have to build it
// here, trailing space included.
QString rowLabelText(const QString& field)
{
    return field + QLatin1Char(' ');
}

QSpacerItem* expandingSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    return button;
}

} // namespace

// buildForm has to come first, since everything after it uses the widgets it creates. The three
// table columns are label, editor and remove button.
AdvancedFilterWidget::AdvancedFilterWidget(QWidget* parent)
    : AdvancedFilterPopup(parent)
{
    buildForm();
    m_syncButton->hide();
    m_refreshButton->hide();
    m_table->setStyleSheet(
        QStringLiteral("QTableView::item:hover { background-color: transparent; }"));
    setWindowFlags(Qt::Popup);
    m_table->setColumnCount(3);
    resize(400, 200);
    // clearFields is silent, so the button announces the now empty search itself.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        clearFields();
        emitSearchText();
    });
    rebuildCombo();
    m_table->hide();
}

AdvancedFilterWidget::~AdvancedFilterWidget() = default;

// Each call of the factory makes a new widget without a Qt parent, so its lifetime rests on the
// returned shared pointer.
void AdvancedFilterWidget::registerWithListDocks()
{
    CustomModelViewDock::setAdvancedFilterFactory(
        [] { return std::make_shared<AdvancedFilterWidget>(); });
}

void AdvancedFilterWidget::buildForm()
{
    setObjectName(QStringLiteral("AdvancedFilterWidget"));
    setWindowTitle(QStringLiteral("Advanced Filter"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::Panel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setLineWidth(1);
    verticalLayout->addWidget(m_frame);
    auto* frameLayout = new QHBoxLayout(m_frame);
    frameLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    frameLayout->addLayout(column);

    auto* topRow = new QHBoxLayout;
    topRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_addFieldCombo = new QComboBox(m_frame);
    m_addFieldCombo->setObjectName(QStringLiteral("addFieldCombo"));
    m_addFieldCombo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_addFieldCombo->setFixedWidth(100);
    m_addFieldCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    topRow->addWidget(m_addFieldCombo);
    m_syncButton = toolButton(m_frame, QStringLiteral("syncToSupervisor"), QStringLiteral("S"));
    m_syncButton->setCheckable(true);
    m_syncButton->setMinimumSize(24, 23);
    topRow->addWidget(m_syncButton);
    m_refreshButton = toolButton(m_frame, QStringLiteral("refreshSupervisor"), QString());
    m_refreshButton->setIcon(QIcon(QStringLiteral(":/resources/images/refresh.png")));
    m_refreshButton->setMinimumSize(24, 23);
    topRow->addWidget(m_refreshButton);
    topRow->addItem(expandingSpacer());
    column->addLayout(topRow);

    m_table = new QTableWidget(m_frame);
    m_table->setObjectName(QStringLiteral("searchTermsTable"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setCornerButtonEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setDropIndicatorShown(false);
    // With both scroll bars off, a row outside the table's area could not be reached; fitToRows
    // therefore resizes the table and the pop-up after each change of rows.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The rows sit on the panel itself rather than in a white box.
    m_table->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_table->setPalette(palette);
    column->addWidget(m_table);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottomRow->addItem(expandingSpacer());
    m_clearButton = toolButton(m_frame, QStringLiteral("clearButton"), QStringLiteral("Clear"));
    bottomRow->addWidget(m_clearButton);
    column->addLayout(bottomRow);
}

// Replaces the fields on offer but leaves existing rows and m_usedFields alone. A null model
// counts as zero columns, which leaves only the "Add..." entry.
void AdvancedFilterWidget::setModel(const std::shared_ptr<model::VornItemModel>& model)
{
    m_model = model;
    m_offeredFields.clear();
    QMap<QString, int> headerColumns;
    const int columns = model ? model->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        const QString header =
            model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (EXCLUDED_HEADERS.contains(header))
            continue;
        if (!m_offeredFields.contains(header))
            m_offeredFields.append(header);
        // A repeated title is offered once and the last column wins: with the same header at
        // columns 2 and 5, the map holds 5.
        headerColumns.insert(header, column);
    }
    rebuildCombo();
    // Without this, each call would add another connection, and one pick would run addField
    // several times, first with the column map of an earlier model.
    m_addFieldCombo->disconnect(this);
    // Queued: adding a field rebuilds the combo, which must not happen inside its own signal.
    connect(
        m_addFieldCombo, &QComboBox::currentTextChanged, this,
        [this, headerColumns](const QString& field) { addField(field, headerColumns); },
        Qt::QueuedConnection);
}

void AdvancedFilterWidget::clear()
{
    clearFields();
}

void AdvancedFilterWidget::showPopup()
{
    show();
    adjustSize();
}

// Returns an invalid variant when no row has a value. With rows holding invalid, null and 7, the
// result is 7. The caller must have checked m_model.
QVariant AdvancedFilterWidget::sampleOf(int column) const
{
    // The first row that has a value: a blank first row must not make a field unusable.
    for (int row = 0, rows = m_model->rowCount(); row < rows; ++row) {
        const QVariant value = m_model->data(m_model->index(row, column), Qt::EditRole);
        if (value.isValid() && !value.isNull())
            return value;
    }
    return QVariant();
}

// Adds at most one row per field. The sample value from the model determines the editor, so a
// column without any value adds nothing.
void AdvancedFilterWidget::addField(const QString& field, const QMap<QString, int>& headerColumns)
{
    if (field == ADD_TEXT || !m_model || m_usedFields.contains(field))
        return;
    QVariant sample = sampleOf(headerColumns.value(field, 0));
    if (!sample.isValid() || sample.isNull())
        return;
    // The list may show dates as text; the date editor is chosen by a date-time value.
    if (DATE_FIELDS.contains(field) && sample.userType() != QMetaType::QDateTime)
        sample = QVariant::fromValue(::util::parseDateTime(sample.toString()));

    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* label = new QLabel(rowLabelText(field), m_table);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->setCellWidget(row, 0, label);
    auto* editor = new DynamicSearchFieldWidget(field, field, sample, sample, m_table);
    m_table->setCellWidget(row, 1, editor);
    m_rowEditors.append(editor);
    auto* remove = toolButton(m_table, QStringLiteral("removeField"), QStringLiteral("-"));
    remove->setFixedSize(REMOVE_BUTTON_SIDE, REMOVE_BUTTON_SIDE);
    m_table->setCellWidget(row, 2, remove);
    // Queued: the button goes with its row.
    connect(
        remove, &QToolButton::clicked, this, [this, field] { removeField(field); },
        Qt::QueuedConnection);
    connect(editor, &DynamicSearchFieldWidget::searchUpdated, this,
            &AdvancedFilterWidget::emitSearchText);

    // The field has to be in m_usedFields before rebuildCombo runs, or it would be offered again.
    fitToRows();
    m_usedFields.append(field);
    rebuildCombo();
    emitSearchText();
}

void AdvancedFilterWidget::removeField(const QString& field)
{
    // Runs from the bottom up so that removing a row does not shift those still to be visited.
    for (int row = m_table->rowCount() - 1; row >= 0; --row) {
        const auto* label = qobject_cast<QLabel*>(m_table->cellWidget(row, 0));
        if (!label || label->text() != rowLabelText(field))
            continue;
        // The editor must leave the list before its row is removed, because the table destroys the
        // cell widgets and searchText would otherwise read a dangling pointer.
        m_rowEditors.removeAll(
            qobject_cast<DynamicSearchFieldWidget*>(m_table->cellWidget(row, 1)));
        m_table->removeRow(row);
    }
    m_usedFields.removeAll(field);
    fitToRows();
    rebuildCombo();
    emitSearchText();
}

// Drops all rows and frees their fields without emitting searchUpdated, so a caller that wants
// listeners told must call emitSearchText afterwards.
void AdvancedFilterWidget::clearFields()
{
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(3);
    m_usedFields.clear();
    rebuildCombo();
    // The editors went with their rows, so the raw pointers to them must not be kept.
    m_rowEditors.clear();
    fitToRows();
}

void AdvancedFilterWidget::rebuildCombo()
{
    // Clearing the combo would otherwise signal an empty text, which addField would take for an
    // unused field and look up in column 0.
    const QSignalBlocker blocker(m_addFieldCombo);
    m_addFieldCombo->clear();
    m_addFieldCombo->addItem(ADD_TEXT);
    for (const QString& field : qAsConst(m_offeredFields)) {
        if (!m_usedFields.contains(field))
            m_addFieldCombo->addItem(field);
    }
    m_addFieldCombo->setCurrentIndex(0);
    // Field names may be wider than the combo itself.
    m_addFieldCombo->view()->setMinimumWidth(m_addFieldCombo->view()->sizeHintForColumn(0) + 20);
}

// Editors with an empty condition are skipped, so no stray separators appear: three editors with
// one empty give two conditions and one separator. Without any condition the result is empty.
QString AdvancedFilterWidget::searchText() const
{
    QStringList conditions;
    for (const DynamicSearchFieldWidget* editor : m_rowEditors) {
        if (!editor->condition().isEmpty())
            conditions.append(editor->condition());
    }
    // The separator is read on each call, so a changed setting applies from the next search text.
    return conditions.join(
        config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->value().toString());
}

void AdvancedFilterWidget::emitSearchText()
{
    emit searchUpdated(searchText());
}

// Sizes from the inside out: rows and columns, then the table, then the pop-up's width, then frame
// and window. Without rows the table is hidden.
void AdvancedFilterWidget::fitToRows()
{
    const bool hasRows = m_table->rowCount() > 0;
    m_table->setVisible(hasRows);
    m_table->resizeColumnsToContents();
    // Resets the heights to the contents before padding is added, so repeated calls do not
    // accumulate it: a 24 pixel row becomes 30 each time, never 36.
    m_table->resizeRowsToContents();
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->setRowHeight(row, m_table->rowHeight(row) + ROW_PADDING);
    m_table->adjustSize();
    if (hasRows) {
        // A fixed width sets both minimum and maximum, for example 350 for a table 300 wide. The
        // other branch has to lift both limits again, or the emptied pop-up would keep its old
        // width.
        setFixedWidth(m_table->width() + 50);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_frame->adjustSize();
    adjustSize();
}

void AdvancedFilterWidget::focusOutEvent(QFocusEvent* event)
{
    AdvancedFilterPopup::focusOutEvent(event);
    // Neither a field of the pop-up taking the focus nor a combo's list or a calendar opening
    // over it is a reason to go.
    const QWidget* next = QApplication::focusWidget();
    // When no widget of the application has the focus, next is null and the pop-up hides, unless
    // the reason is another pop-up opening.
    if (event->reason() != Qt::PopupFocusReason && !(next && isAncestorOf(next)))
        hide();
}

// Emits closed however the pop-up came to be hidden, whether by lost focus or by a direct call to
// hide.
void AdvancedFilterWidget::hideEvent(QHideEvent* event)
{
    AdvancedFilterPopup::hideEvent(event);
    emit closed();
}

} // namespace ui::widget
