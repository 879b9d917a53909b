/*
 * Runs an interactive Python prompt inside a plain text document. Each finished line goes through
 * push, which hands it to the console's Python object, and the answer decides which prompt
 * showPrompt writes next. Two document positions tie the parts together: m_promptStart, where the
 * current prompt begins, and m_inputStart, where the editable text begins; both must move whenever
 * text goes in above them. Python's output comes back through signals, and m_running tells
 * showOutput whether a statement is running or the user is typing.
 */
#include "ui/widget/PythonConsole.h"

#include "config/InternalConfigManager.h"
#include "python/PythonOutput.h"
#include "util/PythonModules.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

namespace ui::widget {

namespace {

const QString kPrompt = QStringLiteral(">>> ");
const QString kMorePrompt = QStringLiteral("... ");

// The interpreter state of one console: its pending lines complete with codeop as Python's own
// console does, and run in __main__ in "single" mode so values are echoed.
const QString kInterpreterSource =
    QStringLiteral("import code, sys, __main__\n"
                   "_console = code.InteractiveConsole(__main__.__dict__, filename='<console>')\n"
                   "def push(line):\n"
                   "    try:\n"
                   "        return _console.push(line)\n"
                   "    except SystemExit:\n"
                   "        _console.resetbuffer()\n"
                   "        sys.stderr.write('SystemExit ignored\\n')\n"
                   "        return False\n");

QTextCharFormat colour(const QColor& foreground)
{
    QTextCharFormat format;
    format.setForeground(foreground);
    return format;
}

} // namespace

PythonConsole::PythonConsole(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("pythonConsole"));
    // Undo would take back prompts and output without moving m_promptStart and m_inputStart, so it
    // is off.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(config::InternalConfigManager::fixedFont());
    // The main module is set up before the console's own interpreter refers to it.
    ::util::mainPythonModule();
    m_interpreter = python::Module::create();
    m_interpreter.exec(kInterpreterSource, QStringLiteral("<console set-up>"));

    python::PythonOutput* output = python::PythonOutput::instance();
    connect(output, &python::PythonOutput::stdOut, this,
            [this](const QString& text) { showOutput(text, false); });
    connect(output, &python::PythonOutput::stdErr, this,
            [this](const QString& text) { showOutput(text, true); });
    showPrompt(false);
}

QString PythonConsole::currentInput() const
{
    QTextCursor cursor(document());
    cursor.setPosition(m_inputStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void PythonConsole::setInput(const QString& text)
{
    QTextCursor cursor(document());
    cursor.setPosition(m_inputStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(text, colour(palette().color(QPalette::Text)));
    setTextCursor(cursor);
}

bool PythonConsole::push(const QString& line)
{
    setInput(line);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    // Blank lines and an immediate repeat are not remembered. On an empty history the lookup at -1
    // gives an empty string, which differs from a line that has text.
    if (!line.trimmed().isEmpty() && m_history.value(m_history.size() - 1) != line)
        m_history.append(line);
    m_historyIndex = m_history.size();

    m_running = true;
    const python::CallResult result =
        python::call(m_interpreter.object(QStringLiteral("push")), {line});
    // Flushed while m_running is still true: text delivered later would be handled as output that
    // came during typing and go above the prompt.
    python::PythonOutput::instance()->flush();
    m_running = false;
    const bool more = result.ok && result.value.toBool();
    showPrompt(more);
    return more;
}

void PythonConsole::showOutput(const QString& text, bool error)
{
    const QColor foreground = error ? QColor(220, 50, 47) : palette().color(QPalette::Text);
    QTextCursor cursor(document());
    if (m_running) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text, colour(foreground));
        return;
    }
    // Output that comes while the user types goes above the prompt.
    cursor.setPosition(m_promptStart);
    // The added line break keeps the prompt on a line of its own. With the prompt at 20 and the
    // input at 24, "hi" goes in as three characters and the two positions become 23 and 27.
    QString shown = text;
    if (!shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1Char('\n');
    cursor.insertText(shown, colour(foreground));
    m_promptStart += shown.size();
    m_inputStart += shown.size();
}

void PythonConsole::showPrompt(bool more)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Output that ended without a line break must not share its line with the prompt.
    if (!cursor.block().text().isEmpty())
        cursor.insertText(QStringLiteral("\n"));
    m_promptStart = cursor.position();
    cursor.insertText(more ? kMorePrompt : kPrompt, colour(QColor(128, 128, 128)));
    m_inputStart = cursor.position();
    // Otherwise typed text would take over the prompt's grey.
    cursor.setCharFormat(colour(palette().color(QPalette::Text)));
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void PythonConsole::keyPressEvent(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        push(currentInput());
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (m_history.isEmpty())
            return;
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        // The range includes the size itself, where value() gives an empty string. With three
        // lines, index 3 is the empty input; Up shows entry 2, and Down from there clears the
        // input again.
        m_historyIndex = qBound(0, m_historyIndex + step, m_history.size());
        setInput(m_history.value(m_historyIndex));
        return;
    }
    case Qt::Key_Backspace:
        if (cursor.position() <= m_inputStart && !cursor.hasSelection())
            return;
        break;
    case Qt::Key_Home:
        cursor.setPosition(m_inputStart, event->modifiers() & Qt::ShiftModifier
                                             ? QTextCursor::KeepAnchor
                                             : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        return;
    default:
        break;
    }
    // Text before the prompt is history: typing there goes to the end of the input.
    const bool edits = !event->text().isEmpty() || event->key() == Qt::Key_Delete ||
                       event->key() == Qt::Key_Backspace;
    // The selection start is checked too, so typing over a selection that reaches back into the
    // prompt does not replace it. Copy is left alone because Ctrl+C carries a control character as
    // its text, and moving the cursor would drop the selection before it is copied.
    if (edits && (!isEditable(cursor.selectionStart()) || !isEditable(cursor.position())) &&
        !event->matches(QKeySequence::Copy)) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PythonConsole::insertFromMimeData(const QMimeData* source)
{
    // Pasted lines run one after another, as if typed.
    const QStringList lines = source->text().split(QLatin1Char('\n'));
    QTextCursor cursor = textCursor();
    if (!isEditable(cursor.position()))
        cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    for (int i = 0; i < lines.size(); ++i) {
        // A paste of two lines runs the first, joined to what is already typed, and leaves the
        // second in the new input, not yet run. A paste that ends in a line break has an empty
        // last piece, so its lines have all run.
        if (i + 1 < lines.size())
            push(currentInput() + lines.at(i));
        else
            textCursor().insertText(lines.at(i));
    }
}

} // namespace ui::widget
