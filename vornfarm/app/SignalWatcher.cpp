/*
 * Brings termination signals into the Qt event loop. onSignal() only writes one byte to a socket
 * pair, because little else may be called inside a signal handler, and the notifier on the other
 * end reads it and emits terminationRequested() from the loop.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornfarm {

int SignalWatcher::s_pipe[2] = {-1, -1};

SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent)
{
    // On failure no handler is installed and isValid() stays false, so signals keep their previous
    // effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(s_pipe[1], &byte, 1) == 1)
            emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = &SignalWatcher::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed terminal: save and clean up as on any other request to stop.
    ::sigaction(SIGHUP, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

void SignalWatcher::onSignal(int signalNumber)
{
    Q_UNUSED(signalNumber)
    const char byte = 1;
    const ssize_t written = ::write(s_pipe[0], &byte, 1);
    Q_UNUSED(written)
}

} // namespace vornfarm
