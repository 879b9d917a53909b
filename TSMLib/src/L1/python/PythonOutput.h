#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

namespace python {

// Python's standard output and error. Scripts write through writer objects that hand the text
// here; the signals come on the GUI thread (queued when a script wrote from another thread).
class PythonOutput : public QObject
{
    Q_OBJECT

public:
    enum class Stream { Out, Err };

    // Lives on the thread of the application object (created by PythonEnvironment::start()).
    static PythonOutput* instance();

    void write(Stream stream, const QString& text);
    // Emits the partial lines still held for the line signals.
    void flush();

signals:
    // The text exactly as written, for consoles and panes.
    void stdOut(const QString& text);
    void stdErr(const QString& text);
    // Whole lines without their line break, for the program's log.
    void stdOutLine(const QString& line);
    void stdErrLine(const QString& line);

private:
    PythonOutput() = default;
    void emitText(Stream stream, const QString& text);
    void emitLine(Stream stream, const QString& line);

    QMutex m_mutex;
    QString m_partial[2];
};

} // namespace python
