/*
 * Builds two fixed tables of named levels that group list items, one for jobs and one for workers.
 * An entry pairs a name with a LevelFunction, made from a getter that computes an item's group key
 * and an order for the groups. The small factories below cover the recurring kinds of key (text,
 * list, number, age, table column, worker property), and one-off keys are written as lambdas
 * inside the tables. The getters hold no items: they read the record when they are run, so the
 * tables can outlive the lists they serve. The two public functions at the end build their table
 * on the first call and hand out a reference to it.
 */
#include "model/ColumnCatalogue.h"

#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "util/StringHelpers.h"
#include "util/TimeText.h"

namespace {

using ItemPtr = std::shared_ptr<type::VornItem>;

// Fallback keys that gather items without a value into a group of their own. The tables take
// copies of some of them while being built, so the public functions below must not be called
// before this file's static objects are initialised.
const QString KEY_NONE = QStringLiteral("None");
const QString KEY_NOT_AVAILABLE = QStringLiteral("N/A");
const QString KEY_UNKNOWN = QStringLiteral("Unknown");
const QString KEY_NOT_YET = QStringLiteral("Not yet");

// The item must hold a job record: neither element() nor the result of asJob() is tested before
// use. Getters built on this belong in the job table alone.
const type::VornJob& jobOf(const ItemPtr& item)
{
    return *item->element()->asJob();
}

// The counterpart of jobOf() with the same precondition: the item must hold a worker record.
const type::VornWorker& workerOf(const ItemPtr& item)
{
    return *item->element()->asWorker();
}

// Only a text of length zero is replaced. A text of blanks counts as a value and forms its own
// group.
QVariant textOr(const QString& text, const QString& defaultText)
{
    return text.isEmpty() ? defaultText : text;
}

// One place for the fallback of list-valued keys, so that job lists, reservations and worker job
// types treat a list in the same way.
QVariant listOrNone(const QStringList& list)
{
    return util::listOrDefault(list, KEY_NONE);
}

// Joins the two halves of a level: the getter supplies an item's group key, the order ranks the
// groups.
LevelFunction level(LevelKeyFunction::Getter getter, const LevelFunction::GroupOrder& order)
{
    return LevelFunction(LevelKeyFunction(std::move(getter)), order);
}

// A level keyed by a text field of the job, with the text for an empty one.
template<typename Record>
QPair<QString, LevelFunction> textLevel(const QString& name, QString Record::*field,
                                        const QString& defaultText,
                                        const Record& (*recordOf)(const ItemPtr&))
{
    // The field pointer, the default text and the accessor are captured by value, because the
    // getter lives on in a static table long after this call has returned. With the default
    // "None", a record whose field is empty gets the key "None".
    return {name,
            level([field, defaultText, recordOf](
                      const ItemPtr& item) { return textOr(recordOf(item).*field, defaultText); },
                  LevelFunction::defaultOrderFunction())};
}

// Fixes the record type and its accessor together, so a field declared in VornWorker does not
// compile here.
QPair<QString, LevelFunction> jobText(const QString& name, QString type::VornJob::*field,
                                      const QString& defaultText)
{
    return textLevel<type::VornJob>(name, field, defaultText, jobOf);
}

QPair<QString, LevelFunction> workerText(const QString& name, QString type::VornWorker::*field,
                                         const QString& defaultText)
{
    return textLevel<type::VornWorker>(name, field, defaultText, workerOf);
}

// The whole list makes one key, so an item falls into one group and not into one group per entry.
QPair<QString, LevelFunction> jobList(const QString& name, QStringList type::VornJob::*field)
{
    return {name, level([field](const ItemPtr& item) { return listOrNone(jobOf(item).*field); },
                        LevelFunction::defaultOrderFunction())};
}

// The key is the number written as text, for example "50" for 50, and the order must be one that
// suits such texts. The caller passes it because the table needs two: the default one for priority
// and a descending one for counts. Zero has no fallback and gives the key "0".
QPair<QString, LevelFunction> jobNumber(const QString& name, int type::VornJob::*field,
                                        const LevelFunction::GroupOrder& order)
{
    return {name, level(
                      [field](const ItemPtr& item) {
                          return QVariant(QString::number(jobOf(item).*field));
                      },
                      order)};
}

// The key is the text made from the time, not the time itself, so items whose times give the same
// text share a group. That is why the groups need an order that understands elapsed-time texts.
// The value getter returns a QVariant so that time fields of different types can use this one
// factory.
QPair<QString, LevelFunction> ageLevel(const QString& name,
                                       std::function<QVariant(const ItemPtr&)> value,
                                       const QString& fallback)
{
    return {name, level(
                      [value, fallback](const ItemPtr& item) {
                          return QVariant(util::relativeTimeText(value(item), fallback));
                      },
                      LevelFunction::elapsedTextOrderFunction())};
}

// Reads the item's own table column instead of a record field, so it works for jobs and workers
// alike. With asText the key becomes a string, and an invalid value becomes the empty string;
// without it the key keeps the type the column holds.
QPair<QString, LevelFunction> columnLevel(const QString& name, int column, bool asText)
{
    return {name, level(
                      [column, asText](const ItemPtr& item) {
                          const QVariant value = item->data(column);
                          return asText ? QVariant(value.toString()) : value;
                      },
                      LevelFunction::defaultOrderFunction())};
}

// For workers only, as it goes through workerOf(). The name shown and the key looked up in the
// properties map are separate, so a level can be renamed without touching the lookup. The order is
// a parameter because some properties, such as the CPU count, hold numbers.
QPair<QString, LevelFunction> propertyLevel(const QString& name, const QString& property,
                                            const LevelFunction::GroupOrder& order)
{
    return {name, level(
                      [property](const ItemPtr& item) {
                          return QVariant(util::stringMapValue(property, workerOf(item).properties,
                                                               KEY_UNKNOWN));
                      },
                      order)};
}

// Unlike jobNumber(), this keeps the key as an int, and its order is fixed to ascending.
QPair<QString, LevelFunction> workerNumber(const QString& name, int type::VornWorker::*field)
{
    return {name, level([field](const ItemPtr& item) { return QVariant(workerOf(item).*field); },
                        LevelFunction::ascendingNumberOrderFunction())};
}

QString idRange(const QVariant& id)
{
    // Integer division drops the last three digits: 12345 / 1000 is 12, times 1000 is 12000, which
    // gives "12000-12999". An id of 999 falls into "0-999" and 1000 starts "1000-1999". A value
    // that does not convert to a number counts as 0 and lands in "0-999".
    const qint64 start = id.toLongLong() / 1000 * 1000;
    return QStringLiteral("%1-%2").arg(start).arg(start + 999);
}

LevelTable jobTable()
{
    using J = type::VornJob;
    const auto& byDefault = LevelFunction::defaultOrderFunction();
    const auto& descending = LevelFunction::descendingNumberOrderFunction();
    return {
        columnLevel(QStringLiteral("Status"), type::list::JobStatus, false),
        {QStringLiteral("ID"),
         level([](const ItemPtr& item) { return QVariant(idRange(item->data(type::list::JobId))); },
               LevelFunction::idRangeOrderFunction())},
        columnLevel(QStringLiteral("User"), type::list::JobUser, false),
        jobText(QStringLiteral("Cluster"), &J::cluster, KEY_NONE),
        jobText(QStringLiteral("Prototype"), &J::prototype, KEY_NONE),
        jobText(QStringLiteral("Client"), &J::client, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Show"), &J::show, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Sequence"), &J::sequence, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Shot"), &J::shot, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Department"), &J::department, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Custom1"), &J::custom1, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Custom2"), &J::custom2, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Custom3"), &J::custom3, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Custom4"), &J::custom4, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Custom5"), &J::custom5, KEY_NOT_AVAILABLE),
        jobNumber(QStringLiteral("Priority"), &J::priority, byDefault),
        jobList(QStringLiteral("Hosts"), &J::hosts),
        jobList(QStringLiteral("Groups"), &J::groups),
        jobList(QStringLiteral("Omit Hosts"), &J::omitHosts),
        jobList(QStringLiteral("Omit Groups"), &J::omitGroups),
        jobNumber(QStringLiteral("Todo"), &J::todo, descending),
        jobNumber(QStringLiteral("CPUs"), &J::cpus, descending),
        jobNumber(QStringLiteral("Max CPUs"), &J::maxCpus, descending),
        jobText(QStringLiteral("Requirements"), &J::requirements, KEY_NOT_AVAILABLE),
        jobText(QStringLiteral("Restrictions"), &J::restrictions, KEY_NOT_AVAILABLE),
        {QStringLiteral("Reservations"), level(
                                             [](const ItemPtr& item) {
                                                 // The map is first turned into a list of texts with
                                                 // "=" as separator, so that it can take the same
                                                 // fallback as the real lists.
                                                 return listOrNone(
                                                     util::joinMapEntries(jobOf(item).reservations,
                                                                          QStringLiteral("=")));
                                             },
                                             byDefault)},
        ageLevel(
            QStringLiteral("Submitted"),
            [](const ItemPtr& item) { return QVariant(jobOf(item).timeSubmit); }, KEY_NOT_YET),
        ageLevel(
            QStringLiteral("Started"), [](const ItemPtr& item) { return jobOf(item).timeStart; },
            KEY_NOT_YET),
        ageLevel(
            QStringLiteral("Completed"),
            [](const ItemPtr& item) { return jobOf(item).timeComplete; }, KEY_NOT_YET),
        ageLevel(
            QStringLiteral("Changed"),
            [](const ItemPtr& item) { return QVariant(jobOf(item).lastUpdate); }, KEY_NOT_YET),
        ageLevel(
            QStringLiteral("ETA"), [](const ItemPtr& item) { return jobOf(item).eta; },
            KEY_UNKNOWN),
    };
}

// The descending order gets keys of different types here: an int for memory, texts for cores and
// for the CPU and speed properties, and "Unknown" as the fallback of those properties. Keep that
// in mind when changing either a getter or that order.
LevelTable workerTable()
{
    using W = type::VornWorker;
    const auto& byDefault = LevelFunction::defaultOrderFunction();
    const auto& descending = LevelFunction::descendingNumberOrderFunction();
    return {
        columnLevel(QStringLiteral("State"), type::list::WorkerState, true),
        workerText(QStringLiteral("Cluster"), &W::cluster, KEY_NONE),
        workerText(QStringLiteral("Groups"), &W::groups, KEY_NONE),
        columnLevel(QStringLiteral("OS"), type::list::WorkerOs, true),
        propertyLevel(QStringLiteral("Kernel Version"), QStringLiteral("host.kernel_version"),
                      byDefault),
        {QStringLiteral("Memory (GB)"),
         level(
             [](const ItemPtr& item) {
                 // Divides by 1024 and rounds to the nearest whole number, halves upwards: 1536
                 // gives 1.5 + 0.5, so 2, while 1500 gives about 1.96, cut to 1. Anything below
                 // 512 ends up as 0. The rounding groups machines whose memory differs slightly.
                 return QVariant(int(double(workerOf(item).memory) * (1.0 / 1024) + 0.5));
             },
             descending)},
        propertyLevel(QStringLiteral("CPUs"), QStringLiteral("host.cpus"), descending),
        {QStringLiteral("Cores"),
         level([](const ItemPtr& item) { return QVariant(QString::number(workerOf(item).cores)); },
               descending)},
        propertyLevel(QStringLiteral("Architecture"), QStringLiteral("host.architecture"),
                      byDefault),
        propertyLevel(QStringLiteral("Processor Make"), QStringLiteral("host.processor_make"),
                      byDefault),
        propertyLevel(QStringLiteral("Processor Model"), QStringLiteral("host.processor_model"),
                      byDefault),
        propertyLevel(QStringLiteral("Processor Speed"), QStringLiteral("host.processor_speed"),
                      descending),
        propertyLevel(QStringLiteral("Vorn Build"), QStringLiteral("host.vorn_build"), byDefault),
        propertyLevel(QStringLiteral("Vorn Class"), QStringLiteral("host.vorn_class"), byDefault),
        propertyLevel(QStringLiteral("Vorn Version"), QStringLiteral("host.vorn_version"),
                      byDefault),
        propertyLevel(QStringLiteral("Proxy Mode"), QStringLiteral("host.proxy_mode"), byDefault),
        propertyLevel(QStringLiteral("Worker Mode"), QStringLiteral("host.worker_mode"), byDefault),
        workerText(QStringLiteral("Description"), &W::description, KEY_NONE),
        {QStringLiteral("Job Types"),
         level([](const ItemPtr& item) { return listOrNone(workerOf(item).jobTypes); }, byDefault)},
        workerText(QStringLiteral("Restrictions"), &W::restrictions, KEY_NONE),
        columnLevel(QStringLiteral("Slots"), type::list::WorkerSlots, true),
        workerText(QStringLiteral("Locks"), &W::locks, KEY_NONE),
        workerText(QStringLiteral("Reason"), &W::reason, KEY_NONE),
        workerText(QStringLiteral("Statistics"), &W::statistics, KEY_NONE),
        workerText(QStringLiteral("Flags"), &W::flags, KEY_NONE),
        workerText(QStringLiteral("Version"), &W::version, KEY_UNKNOWN),
        workerText(QStringLiteral("Patch Version"), &W::patchVersion, KEY_UNKNOWN),
        workerNumber(QStringLiteral("Major Version"), &W::majorVersion),
        workerNumber(QStringLiteral("Minor Version"), &W::minorVersion),
        {QStringLiteral("Point Version"),
         level([](const ItemPtr& item) { return QVariant(workerOf(item).pointVersion); },
               LevelFunction::ascendingNumberOrderFunction())},
        ageLevel(
            QStringLiteral("Changed"),
            [](const ItemPtr& item) { return QVariant(workerOf(item).lastUpdate); }, KEY_NOT_YET),
    };
}

} // namespace

const LevelTable& buildJobColumnTable()
{
    // A function-local static: the first call builds it, and concurrent first callers wait until
    // it is complete. The reference returned stays valid until static objects are destroyed at
    // exit.
    static const LevelTable table = jobTable();
    return table;
}

const LevelTable& buildWorkerColumnTable()
{
    // Built separately from the job table, so a program that asks for just one of them pays for
    // that one.
    static const LevelTable table = workerTable();
    return table;
}
