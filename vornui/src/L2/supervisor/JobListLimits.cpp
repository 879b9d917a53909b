/*
 * Turns the job-list preferences into query terms: a row limit with its sort order, and filters on
 * time. The two parts are independent, so either can apply alone.
 */
#include "supervisor/JobListLimits.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"

#include "VnQuery.h"
#include "VnTime.h"

namespace util {

namespace {

constexpr int kSecondsPerDay = 86400;

QVariant preference(const ConfigDefinition& definition)
{
    return config::ConfigManager::get(definition)->value();
}

void addFilter(VnQuery& query, const char* name, const char* sign, int32_t value)
{
    query.filterList().append(new VnFilter(VnString(name), VnString(sign), VnString(value)));
}

} // namespace

void applyJobListLimits(VnQuery& query)
{
    const int days = preference(UI_JOB_LIMIT_N_DAYS).toInt();
    const int jobs = preference(UI_JOB_LIMIT_N_JOBS).toInt();
    const bool byLastUpdate = preference(UI_JOB_LIMIT_LAST_UPDATE).toBool();
    // 64-bit, so that a huge day count cannot wrap into a bound in the future
    const qint64 seconds = qint64(days) * kSecondsPerDay;
    VnTime now;
    now.setNow();
    const int32_t nowValue = now.value();
    // Clamped before narrowing, so a huge day count ends at INT32_MIN. For 7 days, seconds is
    // 604800 and the bound is now minus that.
    const int32_t since = int32_t(qMax<qint64>(qint64(nowValue) - seconds, INT32_MIN));
    if (jobs > 0) {
        query.setLimit(jobs);
        // Newest first, so that the limit cuts off the oldest jobs.
        query.setOrderBy(byLastUpdate ? "lastupdate DESC" : "id DESC");
    }
    // Zero or negative days add no time filter.
    if (seconds <= 0)
        return;
    if (byLastUpdate) {
        addFilter(query, "lastupdate", ">", since);
    } else {
        addFilter(query, "timesubmit", ">=", since);
        addFilter(query, "timesubmit", "<=", nowValue);
    }
}

} // namespace util
