#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

// Sends standard output (descriptor 1) into a temporary file for as long as it is alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        flushAll();
        if (m_file.open()) {
            m_saved = ::dup(1);
            ::dup2(m_file.handle(), 1);
        }
    }
    ~StdoutCapture() { restore(); }

    // Ends the capture and returns what was written.
    QByteArray finish()
    {
        restore();
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::fflush(stdout);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        flushAll();
        ::dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
