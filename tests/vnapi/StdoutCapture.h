#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

// Sends standard output (descriptor 1), or another descriptor such as standard error, into a
// temporary file for as long as it is alive.
class StdoutCapture
{
public:
    explicit StdoutCapture(int descriptor = 1)
        : m_descriptor(descriptor)
    {
        flushAll();
        if (m_file.open()) {
            m_saved = ::dup(m_descriptor);
            ::dup2(m_file.handle(), m_descriptor);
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
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        flushAll();
        ::dup2(m_saved, m_descriptor);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_descriptor;
    int m_saved = -1;
};
