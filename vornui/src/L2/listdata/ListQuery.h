#pragma once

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

} // namespace listdata
