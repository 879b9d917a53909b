/*
 * Keeps one worker's details and its job instances as plain values behind the id and cast
 * interface of VornElement.
 */
#pragma once

#include "supervisor/record/VornElement.h"
#include "supervisor/record/VornSubJob.h"

#include <QMap>
#include <QStringList>
#include <QVector>

namespace type {

// The front end's record of one worker, keyed by its host name.
class VornWorker : public VornElement
{
public:
    // The key follows name, so changing name while the record sits in a map leaves it there under
    // the old key.
    QVariant id() const override { return QVariant(name); }
    // This override hides the base's const overload; the using line brings it back for const
    // workers.
    VornWorker* asWorker() override { return this; }
    using VornElement::asWorker;

    QVector<VornSubJob> subJobs;
    QMap<QString, QString> resources;
    QMap<QString, QString> properties;
    QStringList jobTypes;
    QString name;
    QString state;
    QString os;
    QString slot; // slots in use "/" slots in total
    QString runningJobs;
    QString description;
    QString cluster;
    QString groups;
    QString restrictions;
    QString locks;
    QString reason;
    QString statistics;
    QString address;
    QString macAddress;
    QString flags;
    QString version;
    QString pointVersion;
    QString patchVersion;
    QDateTime lastContact;
    int processors = 0;
    int cores = 0;
    int memory = 0;
    int memoryUsed = 0;
    int majorVersion = 0;
    int minorVersion = 0;
};

} // namespace type
