#include "listdata/ListSource.h"

#include "listdata/ListQuery.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

namespace listdata {

namespace {

ListSource* applicationSource(ListSource::Kind kind)
{
    // Owned by the application object when there is one, so it ends with it.
    auto* source = new ListSource(kind, QCoreApplication::instance());
    source->setFetcher(kind == ListSource::Kind::Jobs ? &fetchJobs : &fetchWorkers);
    return source;
}

} // namespace

ListSource* ListSource::jobs()
{
    static QPointer<ListSource> source;
    if (!source)
        source = applicationSource(Kind::Jobs);
    return source;
}

ListSource* ListSource::workers()
{
    static QPointer<ListSource> source;
    if (!source)
        source = applicationSource(Kind::Workers);
    return source;
}

ListSource::ListSource(Kind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &ListSource::flush);
}

ListSource::~ListSource() = default;

void ListSource::follow(proxy::VornSupervisorProxyClient* client)
{
    if (!client)
        return;
    m_clients.removeAll(nullptr);
    if (m_clients.contains(client))
        return;
    m_clients.append(client);
    using Client = proxy::VornSupervisorProxyClient;
    const bool jobs = m_kind == Kind::Jobs;
    // Direct: merged on the client's dispatch thread, in its order; only flushes reach the GUI.
    connect(client, jobs ? &Client::jobsUpdated : &Client::workersUpdated, this,
            &ListSource::mergeUpdated, Qt::DirectConnection);
    connect(client, jobs ? &Client::jobsRemoved : &Client::workersRemoved, this,
            &ListSource::mergeRemoved, Qt::DirectConnection);
    for (auto signal : {&Client::reconnected, &Client::reloadRequired}) {
        // Direct: set before any list's queued reload fetches.
        if (jobs)
            connect(client, signal, this, &markJobListsStale, Qt::DirectConnection);
        connect(client, signal, this, &ListSource::invalidateFetches, Qt::DirectConnection);
        connect(client, signal, this, &ListSource::reloadRequired, Qt::QueuedConnection);
    }
}

void ListSource::setFetcher(Fetcher fetcher)
{
    QMutexLocker locker(&m_mutex);
    m_fetcher = std::move(fetcher);
}

ListSource::Fetcher ListSource::fetchFunction() const
{
    return [this] {
        return fetch();
    };
}

void ListSource::invalidateFetches()
{
    ++m_generation;
}

type::VornItemModelData ListSource::fetch() const
{
    Fetcher fetcher;
    auto replay = std::make_shared<Replay>();
    {
        QMutexLocker locker(&m_mutex);
        fetcher = m_fetcher;
        m_replays.append(replay);
    }
    type::VornItemModelData rows;
    if (fetcher) {
        for (int attempt = 1; attempt <= kFetchAttempts; ++attempt) {
            const int generation = m_generation;
            try {
                rows = fetcher();
            } catch (...) {
                QMutexLocker locker(&m_mutex);
                m_replays.removeAll(replay);
                throw;
            }
            if (generation == m_generation)
                break;
        }
    }
    QMutexLocker locker(&m_mutex);
    m_replays.removeAll(replay);
    for (auto it = replay->updated.cbegin(); it != replay->updated.cend(); ++it)
        rows.insert(it.key(), it.value());
    for (auto it = replay->removed.cbegin(); it != replay->removed.cend(); ++it)
        rows.remove(it.key());
    return rows;
}

void ListSource::mergeUpdated(const type::VornItemModelData& rows)
{
    if (rows.isEmpty())
        return;
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            m_removed.remove(it.key());
            m_updated.insert(it.key(), it.value());
            for (const auto& replay : qAsConst(m_replays)) {
                replay->removed.remove(it.key());
                replay->updated.insert(it.key(), it.value());
            }
        }
    }
    scheduleFlush();
}

void ListSource::mergeRemoved(const QVariantList& ids)
{
    if (ids.isEmpty())
        return;
    {
        QMutexLocker locker(&m_mutex);
        for (const QVariant& id : ids) {
            m_updated.remove(id);
            m_removed.insert(id, true);
            for (const auto& replay : qAsConst(m_replays)) {
                replay->updated.remove(id);
                replay->removed.insert(id, true);
            }
        }
    }
    scheduleFlush();
}

int ListSource::pendingCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_updated.size() + m_removed.size();
}

void ListSource::setFlushInterval(int ms)
{
    m_flushTimer.setInterval(ms);
}

void ListSource::scheduleFlush()
{
    if (m_flushScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { m_flushTimer.start(); }, Qt::QueuedConnection);
}

void ListSource::flush()
{
    type::VornItemModelData updated;
    QVariantList removed;
    bool more = false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_updated.size() + m_removed.size() <= m_slice) {
            updated.swap(m_updated);
            removed.reserve(m_removed.size());
            for (auto it = m_removed.cbegin(); it != m_removed.cend(); ++it)
                removed.append(it.key());
            m_removed.clear();
        } else {
            int left = m_slice;
            while (left > 0 && !m_removed.isEmpty()) {
                removed.append(m_removed.firstKey());
                m_removed.erase(m_removed.begin());
                --left;
            }
            while (left > 0 && !m_updated.isEmpty()) {
                updated.insert(m_updated.firstKey(), m_updated.first());
                m_updated.erase(m_updated.begin());
                --left;
            }
            more = true;
        }
        if (!more)
            m_flushScheduled = false;
    }
    if (updated.isEmpty() && removed.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    emit changed(updated, removed);
    // The next slice is sized to what the recent ones cost a record, weighted by their
    // records, so that each turn stays within the budget.
    m_recentUs = kCostDecay * m_recentUs + double(timer.nsecsElapsed()) / 1000.0;
    m_recentRecords = kCostDecay * m_recentRecords + double(updated.size() + removed.size());
    const double usPerRecord = m_recentUs / qMax(1.0, m_recentRecords);
    m_slice = int(qBound(double(kMinSlice), kSliceBudgetMs * 1000.0 / qMax(0.001, usPerRecord),
                         double(kMaxSlice)));
    // A backlog goes on in the next turn of the event loop, after what waits there.
    if (more)
        QTimer::singleShot(0, this, &ListSource::flush);
}

} // namespace listdata
