#pragma once

#include "FarmPorts.h"

#include <QString>

namespace vornfarm {

struct Options;

// The files through which other processes find a running farm.
class StateFiles
{
public:
    // "<state>/vn.conf", the client configuration pointing at this farm.
    static bool writeClientConfig(const QString& stateDir, const Options& options,
                                  const FarmPorts& ports, QString* error);
    // The ports file, written whole and renamed into place once every listener is bound.
    static bool writePortsFile(const QString& path, qint64 pid, const FarmPorts& ports,
                               const QString& stateDir, QString* error);
    static bool writePidFile(const QString& path, qint64 pid, QString* error);
    // Locks the state folder for this process (the lock file holds its pid) and returns the
    // descriptor to keep open while the farm runs; -1 with *error naming the farm that holds it.
    // The supervisor's part and the local worker's part have a lock each, so that the two
    // roles can share a folder.
    static constexpr const char* kSupervisorLock = "farm.lock";
    static constexpr const char* kWorkerLock = "worker.lock";
    static int lockStateDir(const QString& stateDir, const char* lockName, QString* error);
    static void unlockStateDir(int lock);
    // Removes what a fresh seed writes again: logs, frames and the snapshot.
    static bool clearSeeded(const QString& stateDir, QString* error);
    static QString logDir(const QString& stateDir);
    static QString supervisorLogFile(const QString& stateDir);
    static QString workerLogFile(const QString& stateDir);
    // Appends "[<time>] <text>" and a line end to a service log; the time is the farm time
    // stamp, or now when it is 0.
    static void appendLogLine(const QString& path, const QString& text, int32_t stamp = 0);

    // A vn.conf value: plain when it stops at no blank, else double-quoted.
    static QString configValue(const QString& value);
};

} // namespace vornfarm
