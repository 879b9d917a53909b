#pragma once

#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QString>
#include <QVector>

#include <memory>

class VnQuery;

namespace util {

using VornJobVector = QVector<std::shared_ptr<type::VornJob>>;
using VornWorkerVector = QVector<std::shared_ptr<type::VornWorker>>;

// Job and worker information from the supervisor, as the front end's records. Process-wide,
// no instances; the entry points may run on any thread. While the client library's time-out is
// 1 ms or less, they return at once and leave the caller's vector alone.
class VnjobinfoCache
{
public:
    VnjobinfoCache() = delete;

    static void fetchWorkers(VnQuery query, VornWorkerVector& workers);
    // Sends the query as it is (its own field list).
    static void fetchJobs(VnQuery query, VornJobVector& jobs);
    // Answers from a cache of the query's last reply, fetched again once keepMs have passed.
    // A query without fields, filters, limit or order is fetched once per process. The
    // vector shares the cached records.
    static void fetchJobsCached(VnQuery query, VornJobVector& jobs, int keepMs);

    // Throws std::runtime_error when the reply does not convert to one record per entry.
    static std::shared_ptr<VornJobVector> queryJobs(VnQuery query);
    static std::shared_ptr<VornWorkerVector> queryHosts(VnQuery query);

    // The key under which a job query is cached; empty for a query without fields, filters,
    // limit or order. Time bounds are taken relative to farmNow (farm seconds), so that a
    // bound of "the last N days" keeps its key while the clock moves on.
    static QString queryKey(const VnQuery& query, int32_t farmNow);
    // Keyed entries held at the moment (the process-wide "Full" entry not counted).
    static int cachedQueryCount();

    struct CacheEntry;
};

} // namespace util
