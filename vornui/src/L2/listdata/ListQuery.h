#pragma once

#include "supervisor/record/VornItemData.h"

#include <QStringList>

class VnQuery;

namespace listdata {

// The job fields a job list asks for, in order.
const QStringList& jobQueryFields();
// The comparisons a column filter of the preferences may use.
const QStringList& filterComparators();
// The job query the job lists send: the fields less the excluded ones, the column filters of
// the preferences, the list limits.
VnQuery jobListQuery();

// The lists' full fetches, as rows. A job answer may come from the job cache unless the lists
// were marked stale less than the cache's keep time ago.
type::VornItemModelData fetchJobs();
type::VornItemModelData fetchWorkers();
// After a reconnect or an unfillable gap the job lists reload past the job cache, which may
// hold an answer from before the outage.
void markJobListsStale();
// Sends the first job and worker queries in the background, so that their answers are on their
// way while the window is built; the lists' first fetches take them.
void prefetchLists();
// The workers as list rows, asked of the supervisor now.
type::VornItemModelData queryWorkerRows();

} // namespace listdata
