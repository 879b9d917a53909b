#include "model/FrameModel.h"

#include "model/TimeReadings.h"
#include "supervisor/RecordConversion.h"
#include "util/TimeText.h"

#include <QRegularExpression>

namespace model {

namespace {

const QString kFrameModelSource = QStringLiteral("frameModel");
const QString kRunningStatus = QStringLiteral("running");

} // namespace

bool showsRunTimes(const QString& status, const QDateTime& timeStart)
{
    return status != QLatin1String("pending") && timeStart.isValid() &&
           timeStart.toMSecsSinceEpoch() != 0 && !util::isUnsetFarmTime(timeStart);
}

QString runTimeText(const QDateTime& timeStart, const QDateTime& timeComplete, bool done)
{
    return elapsedText(timeStart, done ? timeComplete : QDateTime::currentDateTime());
}

FrameItem::FrameItem(const QList<QVariant>& columns, const QString& name,
                     const QString& outputPathText, int jobId,
                     const std::shared_ptr<FrameItem>& parent)
    : VornModelItem(columns, parent)
    , m_outputPathText(outputPathText)
    , m_name(name)
    , m_jobId(jobId)
{
}

FrameModel::FrameModel(QObject* parent)
    : VornTableModel(kStatusColumn, parent)
{
    const QList<QVariant> headers{QString(),
                                  QStringLiteral("Job"),
                                  QStringLiteral("Order"),
                                  QStringLiteral("Name"),
                                  QStringLiteral("Status"),
                                  QStringLiteral("Started"),
                                  QStringLiteral("Elapsed"),
                                  QStringLiteral("Completed"),
                                  QStringLiteral("Instance ID"),
                                  QStringLiteral("Host")};
    setUp(this, std::make_shared<FrameItem>(headers, QString(), QString(), -1, nullptr));
}

FrameModel::~FrameModel() = default;

void FrameModel::update(const std::shared_ptr<type::VornJob>& job)
{
    resetRows([&](const std::shared_ptr<FrameItem>& root) {
        if (job)
            appendFrames(root, job);
    });
}

QString FrameModel::outputPathText(const QString& result)
{
    static const QRegularExpression outputPaths(QStringLiteral("\\(outputPaths=([^)]+)"));
    const QRegularExpressionMatch match = outputPaths.match(result);
    return match.hasMatch() ? match.captured(1) : QString();
}

void FrameModel::appendFrames(const std::shared_ptr<FrameItem>& parent,
                              const std::shared_ptr<type::VornJob>& job)
{
    exception::assertCondition(parent != nullptr, kFrameModelSource, __LINE__,
                               QStringLiteral("Invalid parent frame item"));
    exception::assertCondition(job != nullptr, kFrameModelSource, __LINE__,
                               QStringLiteral("Invalid job"));
    for (const type::VornWork& work : job->agenda) {
        const QString pathText = outputPathText(work.result);
        QList<QVariant> values{pathText.split(QLatin1Char(',')).first(), job->numericId, work.id,
                               work.name, work.status};
        if (showsRunTimes(work.status, work.timeStart)) {
            values << util::formatTimestamp(work.timeStart)
                   << runTimeText(work.timeStart, work.timeComplete, work.done)
                   << (work.status == kRunningStatus ? QStringLiteral("--")
                                                     : util::formatTimestamp(work.timeComplete))
                   << (work.subId < 0 ? QVariant(QString()) : QVariant(work.subId)) << work.host;
        }
        padColumns(values);
        parent->appendChild(
            std::make_shared<FrameItem>(values, work.name, pathText, job->numericId, parent));
    }
}

QStringList FrameModel::frameNames() const
{
    QStringList names;
    for (const auto& row : root()->children())
        names.append(row->name());
    return names;
}

QStringList FrameModel::outputPaths() const
{
    QStringList paths;
    for (const auto& row : root()->children())
        paths += row->outputPathText().split(QLatin1Char(','), Qt::SkipEmptyParts);
    return paths;
}

} // namespace model
