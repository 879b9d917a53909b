/*
 * Fetches jobs and workers from the supervisor as front-end records, with an optional cache for
 * job queries. The uncached entry points go straight to queryJobs() or queryHosts().
 * fetchJobsCached() turns the query into a text key, finds or makes the CacheEntry for it in a
 * process-wide table, and lets the entry's LoneCache call produce(), which ends in queryJobs() as
 * well. One mutex covers the table and the filling of its entries.
 */
#include "supervisor/VnjobinfoCache.h"

#include "supervisor/JobRecordReply.h"
#include "supervisor/RecordConversion.h"

#include "cache/LoneCache.h"
#include "util/StringConversion.h"

#include "VnHost.h"
#include "VnJob.h"
#include "VnQuery.h"
#include "VnRequests.h"
#include "VnTime.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <stdexcept>

namespace util {

// One cached job query: its reply, the query, and when it was fetched (farm seconds, and an
// elapsed timer for the keep time).
struct VnjobinfoCache::CacheEntry
{
    // The producer captures this, so an entry must stay at one address; the tables hold entries by
    // shared_ptr for that reason.
    CacheEntry(const QString& key, const VnQuery& entryQuery, int entryKeepMs)
        : query(entryQuery)
        , keepMs(entryKeepMs)
    {
        cache = std::make_unique<cache::LoneCache<std::shared_ptr<VornJobVector>>>(
            key, keepMs, false, [this] { return produce(); });
    }

    // The age starts before the request, so waiting counts as keep time: with keepMs 5000 and a
    // reply after 2 s, the entry expires 3 s after the reply.
    std::shared_ptr<VornJobVector> produce()
    {
        VnTime now;
        now.setNow();
        fetchTime = now.value();
        age.restart();
        return VnjobinfoCache::queryJobs(query);
    }

    bool hasExpired() const { return age.hasExpired(keepMs); }

    VnQuery query;
    int keepMs = 0;
    int fetchTime = 0;
    QElapsedTimer age;
    std::unique_ptr<cache::LoneCache<std::shared_ptr<VornJobVector>>> cache;
};

namespace {

constexpr int kClosedTimeoutMs = 1;
const QChar kKeySeparator(0x1f);

bool requestsClosed()
{
    return vn_client_timeout() <= kClosedTimeoutMs;
}

// Time columns whose filter values are farm seconds.
bool isTimeColumn(const VnString& name)
{
    // Names go in here in lower case, since the lookup lowers the filter's name first.
    static const QStringList columns = {"timesubmit", "timestart", "timecomplete", "lastupdate",
                                        "eta"};
    return columns.contains(fromVnString(name).toLower());
}

// The mutex guards both members. full stands apart from entries, so the purge never drops it.
struct CacheTables
{
    QMutex mutex;
    QMap<QString, std::shared_ptr<VnjobinfoCache::CacheEntry>> entries;
    std::shared_ptr<VnjobinfoCache::CacheEntry> full;
};

CacheTables& tables()
{
    static CacheTables instance;
    return instance;
}

} // namespace

// Each part starts with a letter for its role, so a field and a filter of one name differ. With
// farmNow 1000000, a time bound of 913600 is written as -86400; ten seconds later, 913610 against
// 1000010 gives the same key. The order of fields and filters counts.
QString VnjobinfoCache::queryKey(const VnQuery& query, int32_t farmNow)
{
    QStringList parts;
    for (const VnField* field : query.fieldList())
        parts << QStringLiteral("f") + fromVnString(field->name());
    for (const VnFilter* filter : query.filterList()) {
        parts << QStringLiteral("w") + fromVnString(filter->name())
              << QStringLiteral("s") + fromVnString(filter->sign()) +
                     (filter->isNegated() ? QStringLiteral("!") : QString());
        const bool timeBound = isTimeColumn(filter->name());
        for (const VnField* value : filter->values()) {
            const QString sign = fromVnString(value->sign());
            if (timeBound && value->name().isInteger())
                parts << QStringLiteral("r%1%2").arg(sign).arg(value->name().toInt64() - farmNow);
            else
                parts << QStringLiteral("v") + sign + QLatin1Char(':') +
                             fromVnString(value->name());
        }
    }
    if (query.limit() != 0)
        parts << QStringLiteral("l%1").arg(query.limit());
    if (!query.orderBy().isEmpty())
        parts << QStringLiteral("o") + fromVnString(query.orderBy());
    return parts.join(kKeySeparator);
}

int VnjobinfoCache::cachedQueryCount()
{
    CacheTables& t = tables();
    QMutexLocker locker(&t.mutex);
    return t.entries.size();
}

std::shared_ptr<VornJobVector> VnjobinfoCache::queryJobs(VnQuery query)
{
    // Decoded straight into records on this thread: no client-library job per job.
    auto jobs = std::make_shared<VornJobVector>();
    if (!JobRecordReply::request(query, *jobs))
        qDebug() << "Job info didn't work";
    // One null record rejects the whole reply, so callers can use the pointers unchecked.
    for (const auto& job : *jobs) {
        if (!job)
            throw std::runtime_error("Failed to build job data");
    }
    return jobs;
}

std::shared_ptr<VornWorkerVector> VnjobinfoCache::queryHosts(VnQuery query)
{
    VnHostList list;
    // A failed request is only logged; whatever the list holds is still converted.
    if (!vn_request_hosts(query, list))
        qDebug() << "Host info didn't work";
    auto workers = std::make_shared<VornWorkerVector>();
    workers->reserve(list.count());
    for (const VnHost* host : list)
        workers->append(toVornWorker(host));
    return workers;
}

void VnjobinfoCache::fetchWorkers(VnQuery query, VornWorkerVector& workers)
{
    if (requestsClosed())
        return;
    workers = *queryHosts(std::move(query));
}

void VnjobinfoCache::fetchJobs(VnQuery query, VornJobVector& jobs)
{
    if (requestsClosed())
        return;
    jobs = *queryJobs(std::move(query));
}

void VnjobinfoCache::fetchJobsCached(VnQuery query, VornJobVector& jobs, int keepMs)
{
    if (requestsClosed())
        return;
    VnTime now;
    now.setNow();
    const QString key = queryKey(query, now.value());
    CacheTables& t = tables();
    // Held while the entry is found and filled: two threads asking for one query fetch once.
    QMutexLocker locker(&t.mutex);
    if (key.isEmpty()) {
        // The query and keepMs of the first caller stay with this entry; later values of keepMs
        // are ignored.
        if (!t.full)
            t.full = std::make_shared<CacheEntry>(QStringLiteral("Full"), query, keepMs);
        jobs = *t.full->cache->value();
        return;
    }
    // Entries past their keep time go, so the table holds only queries asked for lately.
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        // Erasing also drops the stored query, so the replacement is built from the caller's, with
        // its current time bounds.
        if (it.value()->hasExpired())
            it = t.entries.erase(it);
        else
            ++it;
    }
    auto found = t.entries.find(key);
    // An entry found here keeps the keepMs it was made with, whatever this caller passes.
    if (found == t.entries.end())
        found = t.entries.insert(key, std::make_shared<CacheEntry>(key, query, keepMs));
    // Any fetch happens under the lock, so callers with other queries wait for it too.
    jobs = *found.value()->cache->value();
}

} // namespace util
