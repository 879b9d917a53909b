#pragma once

#include "logging/ILogger.h"

#include <QPointer>

#include <atomic>

class QTextEdit;
class QThread;

namespace logging::pack {

// Appends lines to a read-only text pane. Lines logged from any thread but the one that created
// the logger are dropped, so pool tasks never touch the widget.
class TextFieldLogger : public ILogger
{
public:
    explicit TextFieldLogger(QTextEdit* textField);

    void setDisabled(bool disabled);
    void log(const QString& level, const QString& message, const QString& sourceFile,
             int line) override;

private:
    QPointer<QTextEdit> m_textField;
    QThread* m_thread;
    std::atomic<bool> m_enabled{true};
};

} // namespace logging::pack
