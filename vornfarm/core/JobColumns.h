#pragma once

#include <QList>
#include <QString>

namespace vornfarm {

// The job column names that queries, filters, orderings and modifications use, each naming a
// field of the job record.
class JobColumns
{
public:
    static constexpr int kId = 1;
    static constexpr int kSubjobs = 7;
    static constexpr int kWork = 11;
    static constexpr int kCallbacks = 13;

    // The field number of a column name, or -1. "user" is another name of "username".
    static int number(const QString& name);
    // Every column's field number, in table order.
    static const QList<int>& all();
    // The lists a query must ask for by name, and only for named jobs.
    static bool isList(int number);
};

} // namespace vornfarm
