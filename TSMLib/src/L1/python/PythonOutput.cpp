/*
 * Passes on what Python writes, both as raw text and split into whole lines. write() emits the
 * text at once, then collects it per stream in m_partial until a line break completes a line;
 * flush() sends out what is left. The mutex guards m_partial alone, and signals are emitted on the
 * thread this object lives on.
 */
#include "PythonOutput.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace python {

namespace {

// Tracebacks and warnings of scripts also go to the program's log, where administrators look;
// logged on the writing thread, so they come before what the caller logs about the failure.
void logErrorLine(const QString& line)
{
    logging::LogManager::log(LOG_LEVEL_WARNING, line, QStringLiteral("python"), 0);
}

} // namespace

PythonOutput* PythonOutput::instance()
{
    static PythonOutput* output = [] {
        auto* created = new PythonOutput;
        // An object can be moved only by the thread it lives on, so the first call settles the
        // matter for the creating thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return output;
}

void PythonOutput::write(Stream stream, const QString& text)
{
    if (text.isEmpty())
        return;
    emitText(stream, text);

    QStringList lines;
    {
        QMutexLocker locker(&m_mutex);
        QString& partial = m_partial[static_cast<int>(stream)];
        partial += text;
        // With "ab" held and "c\nd\ne" written, partial is "abc\nd\ne". The loop takes "abc" and
        // "d", start ends at 6, and the remove() below leaves "e" for the next write.
        int start = 0;
        for (int end = partial.indexOf(QLatin1Char('\n')); end >= 0;
             end = partial.indexOf(QLatin1Char('\n'), start)) {
            lines.append(partial.mid(start, end - start));
            start = end + 1;
        }
        partial.remove(0, start);
    }
    // The mutex is released by now: it is not recursive, so a slot that writes again would
    // otherwise deadlock.
    for (const QString& line : qAsConst(lines)) {
        if (stream == Stream::Err)
            logErrorLine(line);
        emitLine(stream, line);
    }
}

void PythonOutput::flush()
{
    QString pending[2];
    {
        QMutexLocker locker(&m_mutex);
        // Swapping empties both buffers under the lock, so a partial line is emitted once even if
        // two threads flush.
        std::swap(pending[0], m_partial[0]);
        std::swap(pending[1], m_partial[1]);
    }
    if (!pending[0].isEmpty())
        emitLine(Stream::Out, pending[0]);
    if (!pending[1].isEmpty()) {
        logErrorLine(pending[1]);
        emitLine(Stream::Err, pending[1]);
    }
}

void PythonOutput::emitText(Stream stream, const QString& text)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds copies of its arguments because it runs later, from the event loop of
        // this object's thread, where the check above no longer applies.
        QMetaObject::invokeMethod(
            this, [this, stream, text] { emitText(stream, text); }, Qt::QueuedConnection);
        return;
    }
    if (stream == Stream::Out)
        emit stdOut(text);
    else
        emit stdErr(text);
}

void PythonOutput::emitLine(Stream stream, const QString& line)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, stream, line] { emitLine(stream, line); }, Qt::QueuedConnection);
        return;
    }
    if (stream == Stream::Out)
        emit stdOutLine(line);
    else
        emit stdErrLine(line);
}

} // namespace python
