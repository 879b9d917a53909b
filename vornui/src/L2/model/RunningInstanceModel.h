#pragma once

#include "model/VornModel.h"

#include "VnDuty.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace model {

// One instance running on the farm (a duty: a job's instance on a worker), or the root.
class RunningInstanceItem : public QObject, public VornModelItem<RunningInstanceItem>
{
    Q_OBJECT

public:
    static constexpr const char* kSourceFile = "runningInstanceItem";

    // The duty is copied when given.
    RunningInstanceItem(const QList<QVariant>& columns, const VnDuty* duty,
                        const std::shared_ptr<RunningInstanceItem>& parent);
    ~RunningInstanceItem() override;

    // The row's parent and children, not the Qt object's.
    using VornModelItem::children;
    using VornModelItem::parent;

    const VnDuty& duty() const { return m_duty; }

signals:
    void updateRequired();

public slots:
    void update();

private:
    VnDuty m_duty;
};

// The instances running on the farm right now, as one request to the supervisor gives them.
// The request runs on a pool thread; the rows are replaced on the model's thread when the
// reply is in, so a slow or absent supervisor never holds up the window.
class RunningInstanceModel : public VornTableModel<RunningInstanceModel, RunningInstanceItem>
{
    Q_OBJECT

public:
    // Starts the first refresh.
    explicit RunningInstanceModel(QObject* parent = nullptr);
    ~RunningInstanceModel() override;

    // Asks the supervisor again. A refresh asked for while one is under way is folded into
    // one more after it. applied runs once the rows of a reply at least as new as this call
    // are in.
    void refresh(std::function<void()> applied = {});
    // Until the reply's rows are in.
    bool isRefreshing() const { return m_requesting; }

    // Appends one row per duty, in list order.
    void populate(const std::shared_ptr<RunningInstanceItem>& parent, const VnDutyList& duties);

    // The nine column values of a duty's row at farm time now (client-library seconds).
    static QList<QVariant> rowValues(const VnDuty& duty, int32_t farmNow);
    // The processor count of a reservations text such as "host.processors=4"; 0 without one.
    static int requestedSlots(const QString& reservations);

private:
    void startRequest();
    void applyReply();

    QFutureWatcher<std::shared_ptr<VnDutyList>> m_reply;
    // Callbacks of the request under way, and of the one after it.
    std::vector<std::function<void()>> m_waiting;
    std::vector<std::function<void()>> m_next;
    bool m_requesting = false;
    bool m_again = false;
};

} // namespace model
