#pragma once

class VnQuery;

namespace util {

// Narrows a job query by the job-list preferences: the newest N jobs and the last N days, by
// submission or by last update.
void applyJobListLimits(VnQuery& query);

} // namespace util
