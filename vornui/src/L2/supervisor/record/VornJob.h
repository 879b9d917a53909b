#pragma once

#include "supervisor/record/VornCallback.h"
#include "supervisor/record/VornElement.h"
#include "supervisor/record/VornPackage.h"
#include "supervisor/record/VornStatusTally.h"
#include "supervisor/record/VornSubJob.h"
#include "supervisor/record/VornWork.h"

#include <QMap>
#include <QStringList>
#include <QVector>

namespace type {

// The front end's record of one job. Unset start, completion and estimate times hold the
// text "--" in place of a date-time.
class VornJob : public VornElement
{
public:
    QVariant id() const override { return QVariant(numericId); }
    VornJob* asJob() override { return this; }
    using VornElement::asJob;

    QVector<VornWork> agenda;
    QVector<VornSubJob> subJobs;
    QVector<VornCallback> callbacks;
    QVector<VornPackage> packages;
    QMap<QString, QString> reservations;
    QStringList hosts;
    QStringList groups;
    QStringList omitHosts;
    QStringList omitGroups;
    QString name;
    QString user;
    QString reason;
    QString range;
    QString prototype;
    QString cluster;
    QString status;
    QString client;
    QString show;
    QString sequence;
    QString shot;
    QString department;
    QString custom1;
    QString custom2;
    QString custom3;
    QString custom4;
    QString custom5;
    QString requirements;
    QString restrictions;
    VornStatusTally todoTally;
    VornStatusTally cpusTally;
    QDateTime timeSubmit;
    QVariant timeStart;
    QVariant timeComplete;
    QVariant eta;
    // Seconds per work item; set by the window that loads the job's details, never read from
    // the farm.
    double averageTime = 0;
    int pgrp = 0;
    int priority = 0;
    int cpus = 0;
    int maxCpus = 0;
    int todo = 0;
};

} // namespace type
