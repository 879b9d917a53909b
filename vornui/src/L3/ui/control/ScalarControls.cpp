/*
 * Adapts check box, number, text and choice preferences to their editors. Each create reads the
 * stored value into a new editor and only then connects the editor's signal to setValue, so
 * building a row writes nothing. Each updateWidget goes the other way and blocks the editor's
 * signals while it sets the stored value, so a refresh does not turn into a write. The controls
 * have no members; what joins an editor to its value is the shared pointer captured in the
 * connection.
 */
#include "ui/control/ScalarControls.h"

#include "ui/widget/BoolWidget.h"
#include "ui/widget/ComboWidget.h"
#include "ui/widget/FloatWidget.h"
#include "ui/widget/IntWidget.h"
#include "ui/widget/StringWidget.h"

#include "config/IConfig.h"
#include "logging/LogManager.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>

namespace ui::control {

namespace {

constexpr int SCALAR_EDITOR_WIDTH = 100;

using ConfigPointer = std::shared_ptr<config::IConfig>;
using Widgets = IControl::Widgets;

// The write-back every scalar control makes: direct, holding its own reference to the value.
template<typename Sender, typename Signal, typename Convert>
void writeBackOn(Sender* sender, Signal signal, const ConfigPointer& value, Convert convert)
{
    // The sender is also the context object, so the connection ends with the editor and drops its
    // reference to the value then. The generic lambda passes on whatever arguments the signal
    // carries, and convert turns them into the QVariant to store.
    QObject::connect(
        sender, signal, sender,
        [value, convert](auto... arguments) { value->setValue(convert(arguments...), false); },
        Qt::DirectConnection);
}

// Works on its own copy, so the caller's list keeps its order. Capitals sort before small letters:
// b, a, B becomes B, a, b.
QStringList sortedCaseSensitively(QStringList texts)
{
    texts.sort(Qt::CaseSensitive);
    return texts;
}

QStringList comboItemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int index = 0; index < combo->count(); ++index)
        texts.append(combo->itemText(index));
    return texts;
}

} // namespace

Widgets BoolControl::create(QWidget* parent, const ConfigPointer& value)
{
    auto* editor = new widget::BoolWidget(parent);
    editor->setChecked(value->value().toBool());
    writeBackOn(editor, &widget::BoolWidget::valueChanged, value,
                [](bool checked) { return QVariant(checked); });
    return {editor, editor};
}

void BoolControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* check = qobject_cast<widget::BoolWidget*>(editor);
    if (!check)
        return;
    const QSignalBlocker blocker(check);
    check->setChecked(value->value().toBool());
}

Widgets DoubleControl::create(QWidget* parent, const ConfigPointer& value)
{
    auto* editor = new widget::FloatWidget(parent);
    // The range is set before the value, so the value meets these limits and not the widget's own
    // defaults.
    editor->setMinimum(0.0);
    editor->setMaximum(std::numeric_limits<double>::max());
    editor->setValue(value->value().toDouble());
    editor->setFixedWidth(SCALAR_EDITOR_WIDTH);
    writeBackOn(editor, &widget::FloatWidget::valueChanged, value,
                [](double number) { return QVariant(number); });
    return {editor, editor};
}

void DoubleControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* spin = qobject_cast<widget::FloatWidget*>(editor);
    if (!spin)
        return;
    const QSignalBlocker blocker(spin);
    spin->setValue(value->value().toDouble());
}

// addWidget moves the editor from parent into the frame, and the expanding spacer takes the rest
// of the width. The frame goes into the row, but the editor is returned beside it, because
// updateWidget casts to IntWidget and would leave a frame alone.
Widgets IntControl::create(QWidget* parent, const ConfigPointer& value)
{
    auto* outer = new QFrame(parent);
    auto* layout = new QHBoxLayout(outer);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new widget::IntWidget(parent);
    editor->setMinimum(0);
    editor->setMaximum(std::numeric_limits<int>::max());
    editor->setValue(value->value().toInt());
    editor->setFixedWidth(SCALAR_EDITOR_WIDTH);
    layout->addWidget(editor);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    writeBackOn(editor, &widget::IntWidget::valueChanged, value,
                [](int number) { return QVariant(number); });
    return {outer, editor};
}

void IntControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* spin = qobject_cast<widget::IntWidget*>(editor);
    if (!spin)
        return;
    const QSignalBlocker blocker(spin);
    spin->setValue(value->value().toInt());
}

Widgets QStringControl::create(QWidget* parent, const ConfigPointer& value)
{
    auto* editor = new widget::StringWidget(parent);
    editor->setText(value->value().toString());
    // editingFinished carries no text, so the lambda reads it from the editor instead of going
    // through writeBackOn. The bare editor pointer is valid there because the editor is the
    // connection's context too.
    QObject::connect(
        editor, &widget::StringWidget::editingFinished, editor,
        [editor, value] { value->setValue(editor->text(), false); }, Qt::DirectConnection);
    return {editor, editor};
}

void QStringControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    auto* line = qobject_cast<widget::StringWidget*>(editor);
    if (!line)
        return;
    const QSignalBlocker blocker(line);
    line->setText(value->value().toString());
}

ChoiceValue ChoiceValueControl::choiceValue(const QVariant& variant)
{
    return convertedValue<ChoiceValue>(variant);
}

Widgets ChoiceValueControl::create(QWidget* parent, const ConfigPointer& value)
{
    // The settings view's grid adopts the frame.
    auto* outer = new QFrame(parent);
    auto* layout = new QVBoxLayout(outer);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new widget::ComboWidget(outer);
    layout->addWidget(editor);

    const ChoiceValue choice = choiceValue(value->value());
    editor->setItems(sortedCaseSensitively(choice.first));
    editor->setCurrentText(choice.second);
    editor->setEditable(value->isEditable());
    if (value->isEditable())
        editor->setInsertAlphabetically();
    editor->setMinimumWidth(SCALAR_EDITOR_WIDTH);

    // Looked up after setEditable, since a QComboBox has a line edit only while it is editable.
    if (QLineEdit* line = editor->lineEdit()) {
        QObject::connect(
            line, &QLineEdit::editingFinished, editor,
            [editor] {
                // A finished entry joins the items unless it is empty or already there. The
                // comparison is case-sensitive, so with the items a and b a typed B is added as a
                // third.
                const QString typed = editor->currentValue();
                if (!typed.isEmpty() &&
                    !comboItemTexts(editor->comboBox()).contains(typed, Qt::CaseSensitive))
                    editor->addItem(typed);
            },
            Qt::DirectConnection);
    }
    QObject::connect(
        editor, &widget::ComboWidget::currentTextChanged, editor,
        [editor, value](const QString& text) {
            // Rebuilds the whole choice list from the combo. A text that is no item goes in front:
            // with the items cut and linear, the text lin is stored as the choices lin, cut,
            // linear with lin chosen. The chosen text is thus among the stored choices, which
            // updateWidget requires in order to show it.
            QStringList choices = sortedCaseSensitively(comboItemTexts(editor->comboBox()));
            if (!choices.contains(text, Qt::CaseSensitive))
                choices.prepend(text);
            value->setValue(QVariant::fromValue(ChoiceValue(choices, text)), false);
        },
        Qt::DirectConnection);
    return {outer, editor};
}

void ChoiceValueControl::updateWidget(QWidget* editor, const ConfigPointer& value)
{
    checkUpdateArguments(editor, value);
    ChoiceValue choice = choiceValue(value->value());
    // An environment override, for one, holds a text that is no choice: the combo shows it
    // empty rather than end the program.
    if (!choice.first.contains(choice.second, Qt::CaseSensitive)) {
        logging::LogManager::log(LOG_LEVEL_WARNING,
                                 QStringLiteral("Preference '%1::%2' value is not in choice list")
                                     .arg(value->definition().area, value->definition().key),
                                 QStringLiteral(__FILE__), __LINE__);
        // Only the local copy is emptied; the stored value stays as it is.
        choice = ChoiceValue();
    }
    auto* combo = qobject_cast<widget::ComboWidget*>(editor);
    if (!combo)
        return;
    // Held over all three calls: a text change between clear and setCurrentText could otherwise
    // reach the connection made in create and store a half-filled choice list.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->setItems(choice.first);
    combo->setCurrentText(choice.second);
}

} // namespace ui::control
