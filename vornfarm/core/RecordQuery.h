#pragma once

#include "FieldValue.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVector>
#include <functional>

class VnQuery;

namespace vornfarm {

// A query as the supervisor applies it to its records: filters ANDed, an ordering and a
// limit. Column names resolve to field numbers; the caller reads a record's value by number.
class RecordQuery
{
public:
    using ColumnOf = std::function<int(const QString&)>;
    using ReadColumn = std::function<FieldValue(int)>;

    RecordQuery(const VnQuery& query, const ColumnOf& columnOf);

    // The columns of the field list that name a column, in order.
    const QVector<int>& fieldColumns() const { return m_fieldColumns; }
    bool filtersOn(int column) const;
    // The only values a record's column can hold to pass: those of a plain "=" filter on it
    // whose values are all numbers, sorted and without repeats. False when no filter narrows
    // the column so; matches() still decides each record.
    bool onlyValues(int column, QVector<qint64>* values) const;
    bool matches(const ReadColumn& read) const;

    // Sorts record ids by the ordering (ties and no ordering: id ascending) and applies the
    // limit. sortKey gives a record's value of the ordering column.
    QVector<int> order(QVector<int> ids, const std::function<FieldValue(int id)>& sortKey) const;
    int orderColumn() const { return m_orderColumn; }
    // Why the ordering text cannot be followed (an unknown or mis-cased column, a direction
    // other than ASC or DESC), or an empty text; it is never silently replaced.
    QString orderProblem() const { return m_orderProblem; }

private:
    struct Value
    {
        QString sign; // the value's own sign, or empty
        FieldValue value;
        QRegularExpression pattern; // for the pattern signs
    };
    struct Filter
    {
        int column = -1;
        bool negated = false;
        QString sign;
        QVector<Value> values;
    };

    bool passes(const Filter& filter, const FieldValue& recordValue) const;
    static bool compareWith(const QString& sign, const FieldValue& recordValue, const Value& value);

    QVector<int> m_fieldColumns;
    QVector<Filter> m_filters;
    int m_orderColumn = -1;
    bool m_descending = false;
    int m_limit = 0;
    QString m_orderProblem;
};

} // namespace vornfarm
