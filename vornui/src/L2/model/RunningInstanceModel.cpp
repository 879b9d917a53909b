/*
 * Lists the farm's running duties, one row each, refreshed by a request that runs off the model's
 * thread. refresh() starts a request or, while one is under way, notes that another must follow.
 * startRequest() hands requestDuties() to Qt's thread pool, and the watcher's finished signal
 * brings control back to applyReply(), which replaces the rows through populate() and then runs
 * the callbacks. The flags and callback lists have no lock, so refresh() belongs on the model's
 * thread.
 */
#include "model/RunningInstanceModel.h"

#include "model/TimeReadings.h"
#include "util/StringConversion.h"

#include "VnRequests.h"
#include "VnTime.h"

#include <QRegularExpression>
#include <QtConcurrent>

namespace model {

namespace {

const QString kRunningInstanceModelSource = QStringLiteral("runningInstanceModel");

// Runs on a pool thread and touches no model state. The shared handle lets the future hand out its
// result without copying the duties.
std::shared_ptr<VnDutyList> requestDuties()
{
    auto duties = std::make_shared<VnDutyList>();
    vn_request_duties(*duties);
    return duties;
}

} // namespace

RunningInstanceItem::RunningInstanceItem(const QList<QVariant>& columns, const VnDuty* duty,
                                         const std::shared_ptr<RunningInstanceItem>& parent)
    : VornModelItem(columns, parent)
{
    // The root passes null and keeps a default duty.
    if (duty)
        m_duty.copy(*duty);
}

RunningInstanceItem::~RunningInstanceItem() = default;

void RunningInstanceItem::update()
{
    emit updateRequired();
}

RunningInstanceModel::RunningInstanceModel(QObject* parent)
    : VornTableModel(-1, parent)
{
    const QList<QVariant> headers{
        QStringLiteral("Job ID"),          QStringLiteral("Instance ID"),
        QStringLiteral("Worker"),          QStringLiteral("Slots Requested"),
        QStringLiteral("Slots Allocated"), QStringLiteral("Instance Run Time"),
        QStringLiteral("Job User"),        QStringLiteral("Job Name"),
        QStringLiteral("Work Complete")};
    setUp(this, std::make_shared<RunningInstanceItem>(headers, nullptr, nullptr));
    // Connected before the first request, so a quick reply's signal cannot be missed.
    connect(&m_reply, &QFutureWatcherBase::finished, this, &RunningInstanceModel::applyReply);
    refresh();
}

RunningInstanceModel::~RunningInstanceModel()
{
    // A request under way finishes on its own; its reply is dropped with the watcher.
    m_reply.disconnect(this);
    root()->clearChildren();
}

void RunningInstanceModel::refresh(std::function<void()> applied)
{
    if (isRefreshing()) {
        // The reply under way may predate this call, so the callback waits for the follow-up.
        // Three calls during one request set the same flag and lead to one more request, after
        // which all three callbacks run.
        m_again = true;
        if (applied)
            m_next.push_back(std::move(applied));
        return;
    }
    if (applied)
        m_waiting.push_back(std::move(applied));
    startRequest();
}

void RunningInstanceModel::startRequest()
{
    m_requesting = true;
    m_reply.setFuture(QtConcurrent::run(requestDuties));
}

void RunningInstanceModel::applyReply()
{
    m_requesting = false;
    const std::shared_ptr<VnDutyList> duties = m_reply.result();
    resetRows(
        [&](const std::shared_ptr<RunningInstanceItem>& rootItem) { populate(rootItem, *duties); });
    // Taken out first, as m_waiting is about to receive the next request's callbacks, and a
    // callback may itself call refresh(), which appends to these lists.
    std::vector<std::function<void()>> done;
    done.swap(m_waiting);
    if (m_again) {
        m_again = false;
        m_waiting.swap(m_next);
        startRequest();
    }
    for (const auto& callback : done)
        callback();
}

void RunningInstanceModel::populate(const std::shared_ptr<RunningInstanceItem>& parent,
                                    const VnDutyList& duties)
{
    exception::assertCondition(parent != nullptr, kRunningInstanceModelSource, __LINE__,
                               QStringLiteral("Invalid parent runningInstance item"));
    VnTime now;
    now.setNow();
    for (const VnDuty* duty : duties) {
        parent->appendChild(
            std::make_shared<RunningInstanceItem>(rowValues(*duty, now.value()), duty, parent));
    }
}

int RunningInstanceModel::requestedSlots(const QString& reservations)
{
    // The dot stays unescaped: "host_processors=4" counts too.
    static const QRegularExpression processors(
        QRegularExpression::anchoredPattern(QStringLiteral(".*host.processors=(\\d+).*")),
        QRegularExpression::DotMatchesEverythingOption);
    // The leading .* is greedy, so of several counts the last one is read:
    // "host.processors=2,host.processors=4" gives 4.
    const QRegularExpressionMatch match = processors.match(reservations);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QList<QVariant> RunningInstanceModel::rowValues(const VnDuty& duty, int32_t farmNow)
{
    const VnJob& job = duty.job();
    QString worker = util::fromVnString(duty.host().name());
    if (worker.isEmpty()) // a worker the supervisor no longer lists
        worker = util::fromVnString(duty.subjob().host());
    // A job whose start the farm never set has no run time to show.
    const int32_t started = job.timeStart().value();
    const QString runTime =
        started == 0 ? QStringLiteral("--") : spanText(qint64(farmNow) - started);
    // The order must match the headers set in the constructor.
    return {job.id(),
            duty.subjob().id(),
            worker,
            requestedSlots(util::fromVnString(job.reservations())),
            duty.subjob().processorCount(),
            runTime,
            util::fromVnString(job.user()),
            util::fromVnString(job.name()),
            job.agenda().count()};
}

} // namespace model
