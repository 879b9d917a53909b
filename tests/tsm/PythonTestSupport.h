#pragma once

#include "python/PythonOutput.h"

#include <QSignalSpy>
#include <QStringList>

// What scripts print while it lives (signals emitted on the test's thread arrive at once).
class CapturedOutput
{
public:
    CapturedOutput()
        : m_out(python::PythonOutput::instance(), &python::PythonOutput::stdOut)
        , m_err(python::PythonOutput::instance(), &python::PythonOutput::stdErr)
    {
    }

    QString out() const { return joined(m_out); }
    QString err() const { return joined(m_err); }

private:
    static QString joined(const QSignalSpy& spy)
    {
        QString text;
        for (const QList<QVariant>& arguments : spy)
            text += arguments.at(0).toString();
        return text;
    }

    QSignalSpy m_out;
    QSignalSpy m_err;
};
