/*
 * Turns key presses into a shortcut text: a press with suitable modifiers is stored in m_shortcut,
 * shown and announced, and releasing the last modifier shows the stored text again.
 */
#include "ui/widget/ShortcutRecorderWidget.h"

#include <QKeyEvent>

namespace ui::widget {

ShortcutRecorderWidget::ShortcutRecorderWidget(int minimumModifiers, const QString& text,
                                               QWidget* parent)
    : QLineEdit(text, parent)
    , m_shortcut(text)
    , m_minimumModifiers(minimumModifiers)
{
}

void ShortcutRecorderWidget::keyPressEvent(QKeyEvent* event)
{
    // Typing never edits the field.
    event->accept();
    const Qt::KeyboardModifiers held = event->modifiers();
    const Qt::KeyboardModifiers named =
        held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A modifier pressed alone carries no text, and Shift alone just makes capitals, so neither
    // counts as a shortcut.
    if (event->text().isEmpty() || named == Qt::NoModifier || named == Qt::ShiftModifier)
        return;
    QStringList names;
    if (held & Qt::ShiftModifier)
        names << QStringLiteral("SHIFT");
    if (held & Qt::ControlModifier)
        names << QStringLiteral("CTRL");
    if (held & Qt::AltModifier)
        names << QStringLiteral("ALT");
    if (held & Qt::MetaModifier)
        names << QStringLiteral("META");
    // With a minimum of 2, CTRL+J is ignored and SHIFT+CTRL+J is accepted.
    if (names.size() < m_minimumModifiers)
        return;
    // Qt's code for a letter key is its capital: Key_J is 0x4A, "J".
    m_shortcut = names.join(QLatin1Char('+')) + QLatin1Char('+') +
                 QChar(static_cast<ushort>(event->key() & 0xffff));
    setText(m_shortcut);
    emit shortcutSet(m_shortcut);
}

void ShortcutRecorderWidget::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (event->modifiers() == Qt::NoModifier)
        setText(m_shortcut);
}

} // namespace ui::widget
