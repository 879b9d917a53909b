#pragma once

#include "supervisor/record/VornItemData.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

namespace proxy {
class VornSupervisorProxyClient;
}

namespace listdata {

// The application's one source of a list's records (jobs or workers): the full fetch and the
// live feed. Feed changes are merged as they come (id -> latest; a removal drops an earlier
// change and a change drops an earlier removal), and the lists that subscribe get them as one
// batch per flush on the GUI thread. A backlog larger than one flush may take is handed out in
// slices, each in a turn of the event loop of its own, so a flush never holds the GUI thread
// long. A full fetch that overlapped a reload asks again, and the feed changes that arrived while
// it ran are laid over its answer, so an answer never takes a list back in time.
class ListSource : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Jobs, Workers };
    using Fetcher = std::function<type::VornItemModelData()>;

    static constexpr int kFlushIntervalMs = 100;
    // The time one slice of a backlog may take on the GUI thread.
    static constexpr int kSliceBudgetMs = 6;
    // How much of the cost estimate each flush keeps of the earlier ones.
    static constexpr double kCostDecay = 0.8;
    static constexpr int kMinSlice = 50;
    static constexpr int kMaxSlice = 20000;
    // A fetch that keeps overlapping reloads gives its last answer after this many tries.
    static constexpr int kFetchAttempts = 3;

    // The application's sources, made on first use and kept until it ends.
    static ListSource* jobs();
    static ListSource* workers();
    static ListSource* of(bool jobs) { return jobs ? ListSource::jobs() : workers(); }

    explicit ListSource(Kind kind, QObject* parent = nullptr);
    ~ListSource() override;

    Kind kind() const { return m_kind; }

    // The feed of this client reaches the subscribers; following a client twice changes nothing.
    void follow(proxy::VornSupervisorProxyClient* client);

    // The fetcher the lists run for a full fetch (on a pool thread).
    void setFetcher(Fetcher fetcher);
    // Runs the fetcher now, on the calling thread: asks again when a reload was asked for while
    // it ran, and lays the feed's changes of that time over the answer.
    type::VornItemModelData fetch() const;
    // A fetcher for a list: fetch() of this source.
    Fetcher fetchFunction() const;
    // Answers of fetches running now are out of date: they ask again.
    void invalidateFetches();

    // Thread-safe: merged into what the next flush hands out.
    void mergeUpdated(const type::VornItemModelData& rows);
    void mergeRemoved(const QVariantList& ids);
    int pendingCount() const;

    void setFlushInterval(int ms);
    // Hands out what is pending now (at most one slice); GUI thread.
    void flush();

signals:
    // One flush's changes; the two sets never share an id.
    void changed(const type::VornItemModelData& updated, const QVariantList& removed);
    // The feed was lost and found again, or has a gap it cannot fill: fetch the list whole.
    void reloadRequired();

private:
    struct Replay
    {
        type::VornItemModelData updated;
        QMap<QVariant, bool> removed;
    };

    void scheduleFlush();

    const Kind m_kind;
    mutable QMutex m_mutex;
    // Guarded by m_mutex.
    QMap<QVariant, type::VornItemData> m_updated;
    QMap<QVariant, bool> m_removed;
    mutable QList<std::shared_ptr<Replay>> m_replays;
    Fetcher m_fetcher;

    std::atomic<bool> m_flushScheduled{false};
    std::atomic<int> m_generation{0};
    QTimer m_flushTimer;
    int m_slice = 1000;
    double m_recentUs = 0;
    double m_recentRecords = 0;
    QList<QPointer<proxy::VornSupervisorProxyClient>> m_clients;
};

} // namespace listdata
