/*
 * Turns a job's sub-jobs into table rows. update() resets the rows and, inside that reset, lets
 * appendInstances() build one item per sub-job under the root it is handed. The values are
 * positional: their order has to match the headers given to the root in the constructor, and the
 * status column constant and InstanceItem::id() rely on the same positions. Whether a row shows
 * times, and how its run time reads, is decided by helpers shared with the frame table.
 */
#include "model/InstanceModel.h"

#include "model/FrameModel.h"
#include "util/TimeText.h"

namespace model {

namespace {

const QString kInstanceModelSource = QStringLiteral("instanceModel");

} // namespace

InstanceItem::InstanceItem(const QList<QVariant>& columns, int jobId,
                           const std::shared_ptr<InstanceItem>& parent)
    : VornModelItem(columns, parent)
    , m_jobId(jobId)
{
}

int InstanceItem::id() const
{
    // Reads back the number that appendInstances() wrote as text into the second column, so moving
    // that column breaks this lookup. Text that is not a number, such as the root's "Id" header,
    // gives 0.
    return data(1).toInt();
}

InstanceModel::InstanceModel(QObject* parent)
    : VornTableModel(kStatusColumn, parent)
{
    const QList<QVariant> headers{QStringLiteral("Job"),
                                  QStringLiteral("Id"),
                                  QStringLiteral("Status"),
                                  QStringLiteral("Host"),
                                  QStringLiteral("Slots Allocated"),
                                  QStringLiteral("Started"),
                                  QStringLiteral("Elapsed"),
                                  QStringLiteral("Completed")};
    // The root item carries the header texts as its columns, and -1 because it belongs to no job.
    setUp(this, std::make_shared<InstanceItem>(headers, -1, nullptr));
}

InstanceModel::~InstanceModel() = default;

void InstanceModel::update(const std::shared_ptr<type::VornJob>& job)
{
    resetRows([&](const std::shared_ptr<InstanceItem>& root) {
        // The null test has to be here, since appendInstances() asserts that it gets a job.
        if (job)
            appendInstances(root, job);
    });
}

QString InstanceModel::allocatedSlots(const QString& allocations)
{
    if (!allocations.contains(QLatin1Char('=')))
        return QString();
    // A text with several assignments is refused rather than guessed at: "a=1,b=2" splits into
    // three parts and gives an empty text, while "a=" gives two parts and an empty value.
    const QStringList parts = allocations.split(QLatin1Char('='));
    return parts.size() == 2 ? parts.at(1) : QString();
}

void InstanceModel::appendInstances(const std::shared_ptr<InstanceItem>& parent,
                                    const std::shared_ptr<type::VornJob>& job)
{
    exception::assertCondition(parent != nullptr, kInstanceModelSource, __LINE__,
                               QStringLiteral("Invalid parent instance item"));
    exception::assertCondition(job != nullptr, kInstanceModelSource, __LINE__,
                               QStringLiteral("Invalid job"));
    for (const type::VornSubJob& instance : job->subJobs) {
        QList<QVariant> values{QString::number(job->numericId), QString::number(instance.id),
                               instance.status, instance.host,
                               allocatedSlots(instance.allocations)};
        // The last three columns are filled together or not at all. A row without times has only
        // five values at this point, which is why padColumns() runs before the item is built.
        if (showsRunTimes(instance.status, instance.timeStart)) {
            values << util::formatTimestamp(instance.timeStart)
                   << runTimeText(instance.timeStart, instance.timeComplete, instance.done)
                   << util::formatTimestamp(instance.timeComplete);
        }
        padColumns(values);
        parent->appendChild(std::make_shared<InstanceItem>(values, job->numericId, parent));
    }
}

} // namespace model
