/*
 * Appends time-stamped lines to a text widget and scrolls it to the end. The constructor remembers
 * its thread, and log() drops lines from other threads, or while disabled, before it looks at the
 * widget. The widget is held through a QPointer, which turns null when the widget is deleted, so
 * logging after that fails a check instead of using a dangling pointer.
 */
#include "logging/pack/TextFieldLogger.h"

#include "util/Assert.h"
#include "util/Constants.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTime>

namespace logging::pack {

TextFieldLogger::TextFieldLogger(QTextEdit* textField)
    : m_textField(textField)
    , m_thread(QThread::currentThread())
{
    exception::assertCondition(textField != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid text field passed to TextFieldLog"));
}

void TextFieldLogger::setDisabled(bool disabled)
{
    m_enabled = !disabled;
}

void TextFieldLogger::log(const QString& level, const QString& message, const QString&, int)
{
    if (!m_enabled || QThread::currentThread() != m_thread)
        return;
    exception::assertCondition(!m_textField.isNull(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid text field used in TextFieldLog"));
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString line = level == LOG_LEVEL_INFO
                             ? QStringLiteral("%1  %2").arg(time, message)
                             : QStringLiteral("%1  -- %2 --: %3").arg(time, level, message);
    // Plain text: log lines carry farm texts (job and host names) that must not become markup.
    QTextCursor cursor(m_textField->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; inserting another would leave a blank first line.
    if (!m_textField->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    // Read after the insertion, so that the maximum takes the new line into account.
    QScrollBar* scrollBar = m_textField->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

} // namespace logging::pack
