#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// A private X server for one test process: Xvfb picks a free display and writes its number to a
// pipe; DISPLAY and Qt's platform then point at it. Real key presses go to it through xdotool.
namespace privatex {

inline pid_t& serverPid()
{
    static pid_t pid = 0;
    return pid;
}

inline void stopServer()
{
    if (serverPid() > 0) {
        ::kill(serverPid(), SIGTERM);
        ::waitpid(serverPid(), nullptr, 0);
        serverPid() = 0;
    }
}

inline bool startServer()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    serverPid() = ::fork();
    if (serverPid() == 0) {
        ::close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string display;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(pipeEnds[0]);
    if (serverPid() < 0 || display.empty())
        return false;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

} // namespace privatex
