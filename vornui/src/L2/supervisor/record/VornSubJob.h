#pragma once

#include <QDateTime>
#include <QString>

namespace type {

// One instance of a job, running or finished on a worker.
struct VornSubJob
{
    QString host;
    QString allocations;
    QString status;
    QString address;
    QString macAddress;
    QString data;
    QString result;
    QDateTime timeStart;
    QDateTime timeComplete;
    QDateTime lastUpdate;
    int id = 0;
    int pid = 0;
    int seq = 0;
    int count = 0;
    int timeCumulative = 0;
    int jobSlots = 0; // processors the instance holds
    bool done = false;
    bool complete = false;
};

} // namespace type
