#pragma once

#include <QDateTime>
#include <QString>

namespace type {

// One work item (frame) of a job.
struct VornWork
{
    QString name;
    QString address;
    QString macAddress;
    QString host;
    QString data;
    QString dependency;
    QString result;
    QString status;
    QString workId; // the job id, ":" and the item name
    QDateTime timeStart;
    QDateTime timeComplete;
    QDateTime lastUpdate;
    int id = 0;
    int pid = 0;
    int subId = 0; // the instance that ran the item
    int timeCumulative = 0;
    bool done = false;     // the status is a finished one
    bool complete = false; // the status is complete
};

} // namespace type
