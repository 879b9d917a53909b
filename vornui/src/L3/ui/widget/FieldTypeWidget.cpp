/*
 * Turns what the user enters for a column into filter conditions, each an operator token from the
 * preferences followed by a value, and turns such conditions back into editor contents. editorFor
 * clones the prototype that suits a sample value, and createEditor then builds the visible frame.
 * From there a change in the controls leads to rebuild, which emits searchUpdated. Numbers and
 * dates share the range logic and differ in how they read and write one value; text is split into
 * several conditions at the term separator. Listeners should connect before createEditor, since
 * range editors report once while being built.
 */
#include "ui/widget/FieldTypeWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "util/Assert.h"
#include "util/TimeText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QSpinBox>

#include <optional>

namespace ui::widget::fieldtype {

namespace {

// Only for display: the text put into conditions comes from formatTimestamp instead.
const QString DATE_FORMAT = QStringLiteral("yyyy/MM/dd hh:mm:ss ap");
constexpr int SPIN_WIDTH = 60;
constexpr int SPIN_MAXIMUM = 99999999;

QString preference(const ConfigDefinition& definition)
{
    return config::ConfigManager::get(definition)->value().toString();
}

// Hands the layout back through the reference, not yet installed on the frame. Widgets added to it
// get the frame as parent when finishEditorFrame calls setLayout, and the frame itself has no
// parent until the caller places it.
QFrame* newEditorFrame(QHBoxLayout*& layout)
{
    auto* frame = new QFrame;
    layout = new QHBoxLayout;
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

void finishEditorFrame(QFrame* frame, QHBoxLayout* layout)
{
    // The expanding spacer takes up spare width, which keeps the controls together at the left.
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    frame->setLayout(layout);
    frame->adjustSize();
}

// The operand after the token, when the condition starts with it (after an optional field).
std::optional<QString> operandAfter(const QString& condition, const QString& token)
{
    // An empty token would be found at position 0 of every condition and make the whole text the
    // operand.
    if (token.isEmpty())
        return std::nullopt;
    const int at = condition.indexOf(token);
    if (at < 0)
        return std::nullopt;
    // For "frames>=10" and the token ">=", the token is at 6 and the operand starts at 8, giving
    // "10".
    return condition.mid(at + token.size());
}

} // namespace

// ---- date and number editors ---------------------------------------------------------------

RangeTypeWidget::RangeTypeWidget(const QStringList& choiceTexts, const QString& editorNames)
    : m_choiceTexts(choiceTexts)
    , m_editorNames(editorNames)
{
}

// Takes two parentless editors that the subclass has already given their starting values. It does
// not report by itself: the subclass connects the editors' change signals and then calls rebuild.
QFrame* RangeTypeWidget::buildFrame(const QString& label, int comboWidth, QWidget* first,
                                    QWidget* second)
{
    m_label = label;
    QHBoxLayout* layout = nullptr;
    QFrame* frame = newEditorFrame(layout);

    m_choice = new QComboBox(frame);
    // The range first: a new row matches its sample value alone.
    m_choice->addItems({m_choiceTexts.at(2), m_choiceTexts.at(0), m_choiceTexts.at(1)});
    m_choice->setMinimumWidth(comboWidth);
    m_choice->view()->setMinimumSize(100, 48);
    layout->addWidget(m_choice);

    m_first = first;
    layout->addWidget(first);
    m_and = new QLabel(QStringLiteral("and"), frame);
    layout->addWidget(m_and);
    m_second = second;
    layout->addWidget(second);
    finishEditorFrame(frame, layout);

    // Connected after the choices are filled and both editors are stored, since addItems already
    // changes the current text and rebuild asserts that the editors exist.
    connect(m_choice, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        const bool range = text == m_choiceTexts.at(2);
        // Visibility is set before rebuild, which reads it to decide whether there is a second
        // bound.
        m_and->setVisible(range);
        m_second->setVisible(range);
        rebuild();
    });
    return frame;
}

void RangeTypeWidget::rebuild()
{
    const QString source = QStringLiteral(__FILE__);
    exception::assertCondition(!m_choice.isNull(), source, __LINE__,
                               QStringLiteral("Invalid select condition"));
    exception::assertCondition(!m_first.isNull(), source, __LINE__,
                               QStringLiteral("Invalid from %1").arg(m_editorNames));
    exception::assertCondition(!m_second.isNull(), source, __LINE__,
                               QStringLiteral("Invalid to %1").arg(m_editorNames));
    // Index 0 of the choice texts is the upper bound, 1 the lower bound and 2 the range. The first
    // editor therefore holds a maximum for choice 0 and a minimum otherwise: a range of 5 to 10
    // gives at least 5 and at most 10, while choice 0 with 5 gives just at most 5.
    const QString atMost = preference(UI_FILTER_COLUMN_LESS_OR_EQUAL_TO);
    const QString firstToken = m_choice->currentText() == m_choiceTexts.at(0)
                                   ? atMost
                                   : preference(UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO);
    QStringList conditions{firstToken + valueText(m_first)};
    // Follows the choice, whether or not the frame is on screen yet.
    if (!m_second->isHidden())
        conditions.append(atMost + valueText(m_second));
    emit searchUpdated(conditions);
}

void RangeTypeWidget::setConditions(const QStringList& conditions)
{
    // Without a built editor this returns quietly, whereas rebuild asserts.
    if (!m_choice || !m_first || !m_second)
        return;
    const QString atLeast = preference(UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO);
    const QString atMost = preference(UI_FILTER_COLUMN_LESS_OR_EQUAL_TO);
    std::optional<QString> lower;
    std::optional<QString> upper;
    // When several conditions set the same bound, the last one wins.
    for (const QString& condition : conditions) {
        if (const auto operand = operandAfter(condition, atLeast))
            lower = operand;
        else if (const auto operand = operandAfter(condition, atMost))
            upper = operand;
    }
    // With no bound recognised, the editor keeps its contents and nothing is emitted.
    if (!lower && !upper)
        return;
    // Keeps half-applied states from being reported while up to three controls change. The
    // choice's own handler is silenced too, so visibility is set by hand below.
    const QSignalBlocker choiceBlocker(m_choice.data());
    const QSignalBlocker firstBlocker(m_first.data());
    const QSignalBlocker secondBlocker(m_second.data());
    QString choice = m_choiceTexts.at(2);
    if (lower && upper) {
        setValueText(m_first, *lower);
        setValueText(m_second, *upper);
    } else if (lower) {
        choice = m_choiceTexts.at(1);
        setValueText(m_first, *lower);
    } else {
        // A lone upper bound also goes into the first editor, because the second is shown only for
        // a range.
        choice = m_choiceTexts.at(0);
        setValueText(m_first, *upper);
    }
    m_choice->setCurrentText(choice);
    const bool range = choice == m_choiceTexts.at(2);
    m_and->setVisible(range);
    m_second->setVisible(range);
    // Reports once for the whole change. The blockers cover the three controls and not this
    // object, so searchUpdated still gets out. A value that could not be parsed left its editor as
    // it was, and that older value is reported.
    rebuild();
}

// The texts must keep the order upper bound, lower bound, range, as RangeTypeWidget picks them by
// index.
DateTypeWidget::DateTypeWidget()
    : RangeTypeWidget(
          {QStringLiteral("Before"), QStringLiteral("After"), QStringLiteral("Between")},
          QStringLiteral("date"))
{
}

// Ignores the sample values: the range starts as today's midnight up to the present moment.
QFrame* DateTypeWidget::createEditor(const QString& label, const QVariant&, const QVariant&)
{
    auto makeEdit = [](const QDateTime& start) {
        auto* edit = new QDateTimeEdit(start);
        edit->setDisplayFormat(DATE_FORMAT);
        edit->setCalendarPopup(true);
        return edit;
    };
    QDateTimeEdit* from = makeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)));
    QDateTimeEdit* to = makeEdit(QDateTime::currentDateTime());
    QFrame* frame = buildFrame(label, 80, from, to);
    connect(from, &QDateTimeEdit::dateTimeChanged, this, &DateTypeWidget::updateSearch);
    connect(to, &QDateTimeEdit::dateTimeChanged, this, &DateTypeWidget::updateSearch);
    rebuild();
    return frame;
}

FieldTypeWidget::Ptr DateTypeWidget::clone() const
{
    // A clone starts without controls; createEditor has to be called on it before it can report.
    return std::make_shared<DateTypeWidget>();
}

void DateTypeWidget::updateSearch(const QDateTime&)
{
    rebuild();
}

QString DateTypeWidget::valueText(QWidget* editor) const
{
    // The cast relies on createEditor having passed only QDateTimeEdit objects to buildFrame;
    // setValueText relies on the same.
    return ::util::formatTimestamp(static_cast<QDateTimeEdit*>(editor)->dateTime());
}

bool DateTypeWidget::setValueText(QWidget* editor, const QString& text)
{
    const QDateTime value = ::util::parseDateTime(text);
    if (value.isValid())
        static_cast<QDateTimeEdit*>(editor)->setDateTime(value);
    return value.isValid();
}

IntTypeWidget::IntTypeWidget()
    : RangeTypeWidget({QStringLiteral("Less Than (or Equal)"),
                       QStringLiteral("Greater Than (or Equal)"),
                       QStringLiteral("Between (or Equal)")},
                      QStringLiteral("spin"))
{
}

QFrame* IntTypeWidget::createEditor(const QString& label, const QVariant& first,
                                    const QVariant& second)
{
    auto makeSpin = [](const QVariant& start) {
        auto* spin = new QSpinBox;
        spin->setFixedWidth(SPIN_WIDTH);
        // The range comes before the value, because a new spin box stops at 99 and would cut a
        // start of 500 down to that. Values outside the range are clamped, so negative ones become
        // 0.
        spin->setRange(0, SPIN_MAXIMUM);
        spin->setValue(start.toInt());
        return spin;
    };
    QSpinBox* from = makeSpin(first);
    QSpinBox* to = makeSpin(second);
    QFrame* frame = buildFrame(label, 120, from, to);
    connect(from, qOverload<int>(&QSpinBox::valueChanged), this, &IntTypeWidget::updateSearch);
    connect(to, qOverload<int>(&QSpinBox::valueChanged), this, &IntTypeWidget::updateSearch);
    // Reports the starting range, so a new row has a condition before the user touches it.
    rebuild();
    return frame;
}

FieldTypeWidget::Ptr IntTypeWidget::clone() const
{
    return std::make_shared<IntTypeWidget>();
}

void IntTypeWidget::updateSearch(int)
{
    rebuild();
}

QString IntTypeWidget::valueText(QWidget* editor) const
{
    return QString::number(static_cast<QSpinBox*>(editor)->value());
}

bool IntTypeWidget::setValueText(QWidget* editor, const QString& text)
{
    bool isNumber = false;
    // Text that is not a whole number that fits an int leaves the spin box unchanged.
    const int value = text.trimmed().toInt(&isNumber);
    if (isNumber)
        static_cast<QSpinBox*>(editor)->setValue(value);
    return isNumber;
}

// ---- text editor ---------------------------------------------------------------------------

StringTypeWidget::~StringTypeWidget()
{
    // Deleting the line edit also takes it off its parent frame, so the frame will not delete it
    // again. For a prototype, which never builds an editor, the pointer is null and this does
    // nothing.
    delete m_edit.data();
}

// Unlike the range editors, this reports nothing until the text changes, and the sample values are
// not used.
QFrame* StringTypeWidget::createEditor(const QString& label, const QVariant&, const QVariant&)
{
    m_label = label;
    QHBoxLayout* layout = nullptr;
    QFrame* frame = newEditorFrame(layout);
    m_edit = new QLineEdit(frame);
    m_edit->setMinimumWidth(160);
    layout->addWidget(m_edit);
    finishEditorFrame(frame, layout);
    connect(m_edit, &QLineEdit::textChanged, this, &StringTypeWidget::rebuild);
    return frame;
}

FieldTypeWidget::Ptr StringTypeWidget::clone() const
{
    return std::make_shared<StringTypeWidget>();
}

void StringTypeWidget::rebuild(const QString& text)
{
    const QString equalTo = preference(UI_FILTER_COLUMN_EQUAL_TO);
    const QString separator = preference(UI_FILTER_TERM_SEPARATOR);
    // The separator is text: "|" or "." must only split at themselves.
    const QStringList parts =
        separator.isEmpty()
            ? QStringList{text}
            : text.split(QRegularExpression(
                  QStringLiteral("\\s*%1\\s*").arg(QRegularExpression::escape(separator))));
    // With "|" as separator, "a | b" gives the two values "a" and "b", as the pattern swallows the
    // spaces around it. Empty text still gives one condition, the bare token.
    QStringList conditions;
    for (const QString& part : parts)
        conditions.append(equalTo + part);
    emit searchUpdated(conditions);
}

void StringTypeWidget::setConditions(const QStringList& conditions)
{
    if (!m_edit)
        return;
    const QString equalTo = preference(UI_FILTER_COLUMN_EQUAL_TO);
    QStringList values;
    for (const QString& condition : conditions) {
        if (const auto operand = operandAfter(condition, equalTo))
            values.append(*operand);
    }
    // The added space is for reading and is dropped again when rebuild splits the text. The report
    // comes from textChanged, so setting identical text emits nothing. If no condition matched,
    // the field is cleared.
    m_edit->setText(values.join(preference(UI_FILTER_TERM_SEPARATOR) + QLatin1Char(' ')));
}

// ---- prototypes ----------------------------------------------------------------------------

const QMap<int, FieldTypeWidget::Ptr>& fieldTypePrototypes()
{
    // Built once, on the first call, and keyed by meta type id. These shared objects serve only to
    // be cloned, so rows do not share controls.
    static const QMap<int, FieldTypeWidget::Ptr> prototypes{
        {QMetaType::QString, std::make_shared<StringTypeWidget>()},
        {QMetaType::Int, std::make_shared<IntTypeWidget>()},
        {QMetaType::QDateTime, std::make_shared<DateTypeWidget>()},
    };
    return prototypes;
}

FieldTypeWidget::Ptr editorFor(const QVariant& sample)
{
    // Integer kinds are folded into Int and QDate into QDateTime, so a LongLong sample gets the
    // number editor. A Double has no prototype and falls back to text, as does an invalid sample.
    int type = sample.userType();
    switch (type) {
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        type = QMetaType::Int;
        break;
    case QMetaType::QDate:
        type = QMetaType::QDateTime;
        break;
    default:
        break;
    }
    // Values of any other kind are compared as text.
    const auto prototype = fieldTypePrototypes().value(type);
    return (prototype ? prototype : fieldTypePrototypes().value(QMetaType::QString))->clone();
}

} // namespace ui::widget::fieldtype
