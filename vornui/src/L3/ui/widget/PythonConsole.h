#pragma once

#include "python/Module.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace ui::widget {

// An interactive Python prompt on the main module: a statement runs once it is complete
// (">>> " starts one, "... " continues it), expression values are echoed, and what Python
// writes to its standard output and error shows in two colours. Up and Down walk the history.
class PythonConsole : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PythonConsole(QWidget* parent = nullptr);

    // Runs one input line as if typed; answers whether the statement needs more lines.
    bool push(const QString& line);
    QString currentInput() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void showOutput(const QString& text, bool error);
    void showPrompt(bool more);
    void setInput(const QString& text);
    bool isEditable(int position) const { return position >= m_inputStart; }

    python::Module m_interpreter;
    QStringList m_history;
    int m_historyIndex = 0;
    int m_promptStart = 0;
    int m_inputStart = 0;
    bool m_running = false;
};

} // namespace ui::widget
