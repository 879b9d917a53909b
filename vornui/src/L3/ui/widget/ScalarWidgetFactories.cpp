/*
 * Builds and drives the editors for seven kinds of plugin argument: int, float, combo, string,
 * bool, text, and date and time. Each create makes a widget, ties it to its argument and applies
 * the definition's entries. setValue then carries text into a widget and answers whether it acted,
 * while valueOf reads the value back out, onChange hooks up a function and copy moves a value
 * between two widgets of one kind. The setters block the target's signals while they write, so
 * onChange functions do not run for them; string fields leave this work to setLine.
 */
#include "ui/widget/ScalarWidgetFactories.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRegularExpression>
#include <QSpinBox>

#include <limits>

namespace ui::widget {

namespace {

// Stored texts mark line breaks with a backslash and an n.
QString withEscapedLineBreaks(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return escaped;
}

} // namespace

// --- int

IntWidgetFactory::IntWidgetFactory()
    : WidgetFactoryBase("IntWidgetFactory")
{
}

QWidget* IntWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                  QWidget* parent)
{
    auto* widget = new IntWidget(parent);
    // The range starts as wide as int allows, so a definition that names one bound leaves the
    // other side open. The default comes after the bounds because it has to be set within the
    // final range.
    widget->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    widget->setValue(0);
    widget->setArgument(argument);
    if (defines(argument, "min"))
        widget->setMinimum(definitionValue(argument, "min").toInt());
    if (defines(argument, "max"))
        widget->setMaximum(definitionValue(argument, "max").toInt());
    if (defines(argument, "default"))
        widget->setValue(definitionValue(argument, "default").toInt());
    return widget;
}

// Text that is not a number, empty text included, and a number the widget already holds change
// nothing and give false. Otherwise exact chooses between the number and 0: on a widget at 5, "7"
// sets 7 when exact and 0 when not, while "5" leaves it alone in both cases.
bool IntWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    IntWidget* target = settable(widget);
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    if (!isNumber || number == target->value())
        return false;
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    target->setValue(exact ? number : 0);
    return true;
}

QVariant IntWidgetFactory::valueOf(IntWidget* widget) const
{
    return widget->value();
}

void IntWidgetFactory::onChange(IntWidget* widget, const std::function<void()>& function) const
{
    // The widget is also the context object, so the connection ends when the widget is destroyed.
    QObject::connect(widget, &IntWidget::valueChanged, widget, function);
}

void IntWidgetFactory::copy(IntWidget* from, IntWidget* to) const
{
    // Signals are not blocked here, unlike in setValue, so a copy that changes the target's value
    // reaches its onChange functions.
    to->setValue(from->value());
}

// --- float

FloatWidgetFactory::FloatWidgetFactory()
    : WidgetFactoryBase("FloatWidgetFactory")
{
}

QWidget* FloatWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                    QWidget* parent)
{
    auto* widget = new FloatWidget(parent);
    // For double, min() is the smallest positive normal number, so the lowest value has to be
    // written as minus max().
    widget->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    widget->setDecimals(5);
    widget->setValue(0);
    widget->setArgument(argument);
    // Plugins' bounds are read in single precision.
    if (defines(argument, "min"))
        widget->setMinimum(double(definitionValue(argument, "min").toFloat()));
    if (defines(argument, "max"))
        widget->setMaximum(double(definitionValue(argument, "max").toFloat()));
    if (defines(argument, "default"))
        widget->setValue(double(definitionValue(argument, "default").toFloat()));
    return widget;
}

bool FloatWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    FloatWidget* target = settable(widget);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // The comparison is relative, so a rounding difference in the last digits does not count as a
    // change. Against 0 only 0 itself is equal: 0.00001 on a widget at 0 is a change.
    if (!isNumber || qFuzzyCompare(number, target->value()))
        return false;
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    target->setValue(exact ? number : 0);
    return true;
}

QVariant FloatWidgetFactory::valueOf(FloatWidget* widget) const
{
    return widget->value();
}

void FloatWidgetFactory::onChange(FloatWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &FloatWidget::valueChanged, widget, function);
}

void FloatWidgetFactory::copy(FloatWidget* from, FloatWidget* to) const
{
    to->setValue(from->value());
}

// --- combo

ComboWidgetFactory::ComboWidgetFactory()
    : WidgetFactoryBase("ComboWidgetFactory")
{
}

QWidget* ComboWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                    QWidget* parent)
{
    auto* widget = new ComboWidget(parent);
    widget->setArgument(argument);
    if (defines(argument, "editable"))
        widget->setEditable(definitionValue(argument, "editable").toBool());
    // A fixed list takes no keyboard focus, neither on the outer widget nor on the combo box
    // inside it. Editability must therefore be settled before this test.
    if (!widget->isEditable()) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->comboBox()->setFocusPolicy(Qt::NoFocus);
    }
    if (defines(argument, "items")) {
        widget->setItems(definitionValue(argument, "items").toStringList(),
                         definitionValue(argument, "values").toStringList());
    }
    // Comes after the entries, since the text is looked up among them when the combo box is not
    // editable.
    if (defines(argument, "default"))
        widget->setCurrentText(definitionValue(argument, "default").toString());
    return widget;
}

// Looks for the text in steps. Empty text picks the first entry, whatever exact says. With exact,
// an entry whose value equals the text wins; without it, the current text is cleared first. What
// is left is tried as a position counted from 0. With the values "10" and "20", an exact "20"
// finds the second entry by value, and "1" finds the same entry by position.
bool ComboWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    ComboWidget* target = settable(widget);
    if (target->currentValue() == text)
        return false;
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    if (text.isEmpty()) {
        target->setCurrentIndex(0);
        return true;
    }
    if (exact) {
        for (int index = 0; index < target->count(); ++index) {
            if (target->valueAt(index) == text) {
                target->setCurrentIndex(index);
                return true;
            }
        }
    } else {
        target->setCurrentText(QString());
    }
    // A number names an entry by its position.
    static const QRegularExpression position(QStringLiteral("^(\\d+)$"));
    const QRegularExpressionMatch match = position.match(text);
    bool isNumber = false;
    // A run of digits too long for int makes toInt report failure, so it is not used as a
    // position.
    const int index = match.hasMatch() ? match.captured(1).toInt(&isNumber) : -1;
    if (isNumber && index < target->count())
        target->setCurrentIndex(index);
    return true;
}

void ComboWidgetFactory::configure(QWidget* widget, const QString& name, const QVariant& value)
{
    ComboWidget* target = as(widget, QStringLiteral("Trying to configure an invalid widget"));
    // Only the list of entries can be changed after creation; other names are ignored.
    if (name != QLatin1String("items"))
        return;
    target->clear();
    target->setItems(value.toStringList());
}

QVariant ComboWidgetFactory::valueOf(ComboWidget* widget) const
{
    // An entry such as "12: twelve" stands for its number.
    static const QRegularExpression numbered(QStringLiteral("^\\s*(\\d+)\\s*:.*"));
    // The number comes back as text without the spaces around it: " 7 : seven" gives "7". Without
    // the colon, as in "7 seven", the value comes back whole.
    const QString value = widget->currentValue();
    const QRegularExpressionMatch match = numbered.match(value);
    return match.hasMatch() ? match.captured(1) : value;
}

void ComboWidgetFactory::onChange(ComboWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &ComboWidget::currentIndexChanged, widget, function);
}

void ComboWidgetFactory::copy(ComboWidget* from, ComboWidget* to) const
{
    // Copies the position and not the text, so both combo boxes need the same entries in the same
    // order.
    to->setCurrentIndex(from->currentIndex());
}

// --- string

StringWidgetFactory::StringWidgetFactory()
    : WidgetFactoryBase("StringWidgetFactory")
{
}

QWidget* StringWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                     QWidget* parent)
{
    auto* widget = new StringWidget(parent);
    bindLine(widget, argument);
    return widget;
}

bool StringWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    return setLine(widget, text, exact);
}

QVariant StringWidgetFactory::valueOf(StringWidget* widget) const
{
    return widget->text();
}

void StringWidgetFactory::onChange(StringWidget* widget,
                                   const std::function<void()>& function) const
{
    QObject::connect(widget, &StringWidget::textChanged, widget, function);
}

void StringWidgetFactory::copy(StringWidget* from, StringWidget* to) const
{
    to->setText(from->text());
}

// --- bool

BoolWidgetFactory::BoolWidgetFactory()
    : WidgetFactoryBase("BoolWidgetFactory")
{
}

QWidget* BoolWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                   QWidget* parent)
{
    auto* widget = new BoolWidget(parent);
    widget->setChecked(false);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setArgument(argument);
    if (defines(argument, "label"))
        widget->setText(definitionValue(argument, "label").toString());
    // One of the two texts is enough to switch the map on, and the other then falls back to its
    // standard word: with only "on" given for true, the pair is "on" and "False". The test is for
    // null and not for empty, so an empty text in the definition is kept.
    const bool mapped = defines(argument, "bool_map_true") || defines(argument, "bool_map_false");
    widget->setBoolMap(definitionValue(argument, "bool_map_true").toString().isNull()
                           ? QStringLiteral("True")
                           : definitionValue(argument, "bool_map_true").toString(),
                       definitionValue(argument, "bool_map_false").toString().isNull()
                           ? QStringLiteral("False")
                           : definitionValue(argument, "bool_map_false").toString());
    widget->setUseBoolMap(mapped);
    if (defines(argument, "default"))
        widget->setChecked(definitionValue(argument, "default").toBool());
    return widget;
}

// exact has a second meaning here: with empty text it is the state to set. With other text it has
// no effect, and the text alone decides: "1", or anything containing "true" or "yes" in any case,
// ticks the box, and the rest clears it. The mapped texts are tried first, so a field that maps
// false to "1" and true to "0" reads "1" as unticked.
bool BoolWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    BoolWidget* target = settable(widget);
    bool checked = exact;
    if (!text.isEmpty()) {
        // The field's own texts read back as the states they stand for, so that a saved or
        // resubmitted value of a mapped field keeps its state.
        if (target->usesBoolMap() && text == target->trueText())
            checked = true;
        else if (target->usesBoolMap() && text == target->falseText())
            checked = false;
        else
            checked = text == QLatin1String("1") ||
                      text.contains(QLatin1String("true"), Qt::CaseInsensitive) ||
                      text.contains(QLatin1String("yes"), Qt::CaseInsensitive);
        target->raise();
    } else {
        // Only this branch can answer false; a text that is not empty is applied even when the
        // state stays the same.
        if (exact == target->isChecked())
            return false;
        bringPageForward(target);
        target->raise();
    }
    const QSignalBlocker blocker(target);
    target->setChecked(checked);
    return true;
}

QVariant BoolWidgetFactory::valueOf(BoolWidget* widget) const
{
    return widget->value();
}

void BoolWidgetFactory::onChange(BoolWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &BoolWidget::valueChanged, widget, function);
}

void BoolWidgetFactory::copy(BoolWidget* from, BoolWidget* to) const
{
    to->setChecked(from->isChecked());
}

// --- text

TextWidgetFactory::TextWidgetFactory()
    : WidgetFactoryBase("TextWidgetFactory")
{
}

QWidget* TextWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                   QWidget* parent)
{
    auto* widget = new TextWidget(parent, true);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget->setArgument(argument);
    if (defines(argument, "default"))
        widget->setText(definitionValue(argument, "default").toString());
    return widget;
}

bool TextWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    TextWidget* target = settable(widget);
    // valueOf gives the escaped form, so both forms count as equal. A field with two lines is left
    // alone when its own value comes back with a backslash and an n in place of the break.
    if (text == target->text() || text == withEscapedLineBreaks(target->text()))
        return false;
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    // Without exact, a differing text empties the field.
    target->setText(exact ? text : QString());
    return true;
}

QVariant TextWidgetFactory::valueOf(TextWidget* widget) const
{
    return withEscapedLineBreaks(widget->text());
}

void TextWidgetFactory::onChange(TextWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &TextWidget::textChanged, widget, function);
}

void TextWidgetFactory::copy(TextWidget* from, TextWidget* to) const
{
    to->setText(withEscapedLineBreaks(from->text()));
}

// --- date and time

DateTimeWidgetFactory::DateTimeWidgetFactory()
    : WidgetFactoryBase("DateTimeWidgetFactory")
{
}

QWidget* DateTimeWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                       QWidget* parent)
{
    auto* widget = new DateTimeWidget(parent);
    widget->setArgument(argument);
    // The default is read in Qt's text date form, while setValue and valueOf use FORMAT. A default
    // that cannot be read leaves the widget's own starting time.
    if (defines(argument, "default")) {
        const QDateTime start =
            QDateTime::fromString(definitionValue(argument, "default").toString(), Qt::TextDate);
        if (start.isValid())
            widget->setDateTime(start);
    }
    return widget;
}

// The last parameter is unused, and there is no test for an equal value, so each call brings the
// page forward and gives true. Empty text means the current time plus START_AHEAD_SECONDS, worked
// out anew at each call; text that does not fit FORMAT leaves the time as it was.
bool DateTimeWidgetFactory::setValue(QWidget* widget, const QString& text, bool)
{
    DateTimeWidget* target = settable(widget);
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    if (text.isEmpty()) {
        target->setDateTime(
            QDateTime::currentDateTime().addSecs(DateTimeWidget::START_AHEAD_SECONDS));
    } else {
        const QDateTime parsed = QDateTime::fromString(text, FORMAT);
        if (parsed.isValid())
            target->setDateTime(parsed);
    }
    return true;
}

QVariant DateTimeWidgetFactory::valueOf(DateTimeWidget* widget) const
{
    // Must stay the format that setValue parses, or a value read here could not be set again.
    return widget->dateTime().toString(FORMAT);
}

void DateTimeWidgetFactory::onChange(DateTimeWidget* widget,
                                     const std::function<void()>& function) const
{
    QObject::connect(widget, &DateTimeWidget::dateTimeChanged, widget, function);
}

void DateTimeWidgetFactory::copy(DateTimeWidget* from, DateTimeWidget* to) const
{
    to->setDateTime(from->dateTime());
}

} // namespace ui::widget
