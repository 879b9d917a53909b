/*
 * Edits a separated list of names either as typed text or by ticking entries in a table. The line
 * edit holds the value in both modes; the table is only a temporary view of it. On opening,
 * toggleList() asks the Python selector for the names on offer and ticks those that
 * selectedNames() finds in the line. From then on each toggled button runs rebuildText(), which
 * writes the ticked names back, and the line's own signal reports the change. Closing therefore
 * has nothing left to save.
 */
#include "ui/widget/SelectorStringWidget.h"

#include "logging/LogManager.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

// Consists of letters and underscores only, so it can go into a regular expression unescaped,
// which a separator such as "|" could not.
const QString SEPARATOR_TOKEN = QStringLiteral("_SEPARATOR_");

// Takes the text by value, so the removal works on a copy and the caller's string stays unchanged.
// Tabs and line breaks go as well as blanks.
QString withoutWhiteSpace(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.remove(space);
}

} // namespace

SelectorStringWidget::SelectorStringWidget(const python::Object& selector, const QString& separator,
                                           QWidget* parent)
    : Widget(parent)
    , m_selector(selector)
    , m_separator(separator)
    , m_line(new QLineEdit(this))
    , m_table(new QTableWidget(this))
    , m_select(new QToolButton(this))
{
    setObjectName(QStringLiteral("SelectorStringWidget"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setLayoutDirection(Qt::LeftToRight);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_line->setObjectName(QStringLiteral("lineEdit"));
    m_table->setObjectName(QStringLiteral("valueTable"));
    m_table->setColumnCount(2);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setFrameShadow(QFrame::Plain);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setGridStyle(Qt::NoPen);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // Starts hidden, so the first toggleList() opens the list.
    m_table->hide();
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setObjectName(QStringLiteral("verticalLayout"));
    m_select->setObjectName(QStringLiteral("selectButton"));
    m_select->setText(QStringLiteral("..."));
    m_select->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_select->setPopupMode(QToolButton::DelayedPopup);
    m_select->setAutoRaise(false);
    m_select->setArrowType(Qt::NoArrow);
    buttonColumn->addWidget(m_select);
    buttonColumn->addSpacerItem(
        new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(m_line);
    layout->addWidget(m_table);
    layout->addLayout(buttonColumn);

    m_line->setContextMenuPolicy(Qt::NoContextMenu);
    m_table->setContextMenuPolicy(Qt::NoContextMenu);
    // Fires for typed text, setText() and rebuildText() alike, so listeners need just this one
    // signal.
    connect(m_line, &QLineEdit::textChanged, this, &SelectorStringWidget::textChanged);
    connect(m_select, &QToolButton::released, this, &SelectorStringWidget::toggleList);
    // The callable must go while the interpreter still runs.
    connect(python::PythonEnvironment::instance(), &python::PythonEnvironment::aboutToFinalize,
            this, [this] { m_selector.reset(); });
}

SelectorStringWidget::~SelectorStringWidget() = default;

// Changes the line only. Buttons of an open list keep their state until the list is closed and
// opened again.
void SelectorStringWidget::setText(const QString& text)
{
    m_line->setText(text);
}

QString SelectorStringWidget::text() const
{
    return m_line->text();
}

bool SelectorStringWidget::isListShown() const
{
    // isHidden() reports the table's own state. isVisible() would also be false while a parent
    // window is not shown, and the toggle would then go the wrong way.
    return !m_table->isHidden();
}

// With the separator ", " the text "a, b,,c," loses its blanks and becomes "a,b,,c,"; the
// separator is stripped in the same way, to ",", so that it still matches. Runs of separators
// shrink to one and those at the ends go, which leaves "a", "b" and "c". Letter case is kept here;
// toggleList() ignores it when it compares.
QStringList SelectorStringWidget::selectedNames(const QString& text, const QString& separator)
{
    const QString bareSeparator = withoutWhiteSpace(separator);
    QString bare = withoutWhiteSpace(text);
    // An empty separator stands between every two characters, as a replacement of "" does.
    bare.replace(bareSeparator, SEPARATOR_TOKEN);
    static const QRegularExpression runs(QStringLiteral("(%1)+").arg(SEPARATOR_TOKEN));
    bare.replace(runs, SEPARATOR_TOKEN);
    if (bare.startsWith(SEPARATOR_TOKEN))
        bare.remove(0, SEPARATOR_TOKEN.size());
    if (bare.endsWith(SEPARATOR_TOKEN))
        bare.chop(SEPARATOR_TOKEN.size());
    // An empty text gives a list with one empty string, not an empty list.
    return bare.split(SEPARATOR_TOKEN, Qt::KeepEmptyParts);
}

// Runs the callable at each opening of the list, so the names on offer can differ from one time to
// the next.
QStringList SelectorStringWidget::availableNames() const
{
    // A plugin's mistake is logged and shows an empty list; it never ends the program.
    if (m_selector.isNull()) {
        logging::LogManager::log(LOG_LEVEL_ERROR, QStringLiteral("Invalid selector"),
                                 QStringLiteral(__FILE__), __LINE__);
        return {};
    }
    const python::CallResult result = python::call(m_selector);
    if (!result.ok) {
        logging::LogManager::log(LOG_LEVEL_ERROR,
                                 QStringLiteral("The selector of a selector field failed; see the "
                                                "Python error above"),
                                 QStringLiteral(__FILE__), __LINE__);
        return {};
    }
    return result.value.toStringList();
}

void SelectorStringWidget::toggleList()
{
    if (isListShown()) {
        m_table->hide();
        m_line->show();
        return;
    }
    // Drops the buttons and labels of the last opening, so the rows below start afresh.
    m_table->clearContents();
    m_table->setRowCount(0);
    const QStringList names = availableNames();
    const QStringList selected = selectedNames(m_line->text(), m_separator);
    m_table->setRowCount(names.size());
    m_table->setColumnCount(2);
    for (int row = 0; row < names.size(); ++row) {
        // The kind of button is chosen here, so setMultipleSelection() takes effect the next time
        // the list opens. The buttons start without a parent; setCellWidget() hands them to the
        // table.
        QAbstractButton* button = m_multipleSelection
                                      ? static_cast<QAbstractButton*>(new QCheckBox)
                                      : static_cast<QAbstractButton*>(new QRadioButton);
        exception::assertCondition(button != nullptr, QStringLiteral(__FILE__), __LINE__,
                                   QStringLiteral("Created invalid button"));
        button->setChecked(selected.contains(names[row], Qt::CaseInsensitive));
        // Checked before it is connected: opening the list rewrites nothing. The cells share
        // the table's viewport, so radio buttons exclude each other once placed.
        connect(button, &QAbstractButton::toggled, this, &SelectorStringWidget::rebuildText);
        // Button in column 0, label in column 1: rebuildText() relies on these positions.
        m_table->setCellWidget(row, 0, button);
        m_table->setCellWidget(row, 1, new QLabel(names[row]));
    }
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_line->hide();
    m_table->show();
}

// Names come out in table order, not in the order they were typed. With the separator ", " and the
// rows "x", "y", "z", ticking the first and third gives "x, z". A typed name that the selector
// does not offer has no row, so the first click removes it from the text.
void SelectorStringWidget::rebuildText()
{
    QStringList chosen;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto* button = qobject_cast<QAbstractButton*>(m_table->cellWidget(row, 0));
        const auto* label = qobject_cast<QLabel*>(m_table->cellWidget(row, 1));
        if (button && label && button->isChecked())
            chosen << label->text();
    }
    m_line->setText(chosen.join(m_separator));
}

} // namespace ui::widget
