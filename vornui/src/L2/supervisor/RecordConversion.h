#pragma once

#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class VnCallback;
class VnHost;
class VnJob;
class VnPackage;
class VnStatusTally;
class VnSubjob;
class VnTime;
class VnWork;
class VnWorkList;

// The client library's records turned into the front end's.
namespace util {

std::shared_ptr<type::VornJob> toVornJob(const VnJob* job);
std::shared_ptr<type::VornWorker> toVornWorker(const VnHost* host);
type::VornSubJob toVornSubJob(const VnSubjob& subjob);
type::VornWork toVornWork(const VnWork& work);
// Appends each item of an agenda as toVornWork converts it (a default record for a null one).
// What the items of a long agenda repeat is converted once: times, addresses, hosts, statuses.
void appendVornWorks(const VnWorkList& agenda, QVector<type::VornWork>& works);

// toVornWork for the items of one agenda in order, converting what the items repeat once.
class WorkConverter
{
public:
    WorkConverter();
    ~WorkConverter();
    WorkConverter(const WorkConverter&) = delete;
    WorkConverter& operator=(const WorkConverter&) = delete;

    type::VornWork convert(const VnWork& work);

private:
    struct Last;
    std::unique_ptr<Last> m_last;
};
type::VornCallback toVornCallback(const VnCallback* callback);
type::VornStatusTally toVornStatusTally(const VnStatusTally& tally);
// Appends package's children, each with its own subtree.
void appendVornPackages(const VnPackage& package, QVector<type::VornPackage>& packages);

// The conversions of single fields that toVornJob makes, for decoders that read the wire.
QDateTime farmDateTime(const VnTime& time);
// "--" for a time the farm never set.
QVariant farmDateTimeOrUnset(const VnTime& time);
// A reason without its trailing full stop.
QString farmReasonText(QString reason);

// Whether a date-time is the farm's origin, which a work item or instance time converts to
// when the farm never set it: shown as unset, never as an age of decades.
bool isUnsetFarmTime(const QDateTime& dateTime);

// "a=1,b=2" to a map; parts without a key, and the key "host.vorn_class", are skipped; a
// value ends at the next "=".
QMap<QString, QString> parseKeyValueList(const QString& text);
// Blanks removed, then split at separator; an empty text gives an empty list.
QStringList splitClientList(const QString& text, const QString& separator);
// An active worker is locked without slots, idle with none in use, running otherwise.
QString refineWorkerState(const QStringList& slotParts, const QString& state);

// A stable number per worker name: the first address seen under the name.
class HostNumberTable
{
public:
    static int numberFor(const QString& name, int address);
};

} // namespace util
