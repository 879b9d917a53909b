#pragma once

#include "model/filter/Comparator.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QRegExp>
#include <QString>
#include <QVariant>
#include <QVector>

namespace model {

// The text a search term is tested against: date-times in the list's own format.
QString filterTextOf(const QVariant& value);

// One term of a search text: plain text (a wildcard pattern looked for in the searched columns)
// or field, operator and value (a comparator on one column).
struct FieldFilterTerm
{
    filter::ComparatorPtr comparator;
    QString operand;
    int column = 0;
    // An operator term that does not split into field and value rejects every row.
    bool splitsInTwo = true;
    // Plain terms without wildcards are looked for as text, which is much cheaper.
    QString literal;
    QRegExp pattern;
    bool hasWildcards = false;

    bool foundIn(const QString& cell) const;
};

// A search text split into terms once per change (never per row): the separator and operator
// texts in force when the text was set, the fields resolved to columns through the header map.
class FieldFilterTerms
{
public:
    void parse(const QString& text, const QMap<QString, int>& headerColumns);
    void clear();
    bool isEmpty() const { return m_terms.isEmpty(); }
    const QString& text() const { return m_text; }
    // Every term must pass. valueAt(column) gives a cell value of the row; parentValue the
    // value of column 0 of the parent row, invalid for top-level rows (a group label then
    // selects its members).
    template<typename ValueAt, typename ParentValue>
    bool accepts(const QList<int>& searchColumns, ValueAt valueAt, ParentValue parentValue) const;

private:
    QString m_text;
    QVector<FieldFilterTerm> m_terms;
};

template<typename ValueAt, typename ParentValue>
bool FieldFilterTerms::accepts(const QList<int>& searchColumns, ValueAt valueAt,
                               ParentValue parentValue) const
{
    for (const FieldFilterTerm& term : m_terms) {
        if (term.comparator) {
            if (!term.splitsInTwo ||
                !term.comparator->compare(filterTextOf(valueAt(term.column)), term.operand))
                return false;
            continue;
        }
        bool found = false;
        for (int column : searchColumns) {
            if (term.foundIn(filterTextOf(valueAt(column)))) {
                found = true;
                break;
            }
        }
        if (!found) {
            const QVariant parent = parentValue();
            if (!parent.isValid() || !term.foundIn(filterTextOf(parent)))
                return false;
        }
    }
    return true;
}

// Row orders of the list proxies. Each is a strict weak order (what a sort needs): both sides
// go through the same conversion, and values of different kinds rank by kind.
// Invalid values, then date-times, then numbers, then texts.
bool generalValueLess(const QVariant& left, const QVariant& right);
// Texts starting and ending with a number ("1-10") in number order, before other texts.
bool numberPairLess(const QVariant& left, const QVariant& right);
// By the text's number, or its first number ("frame 12"); texts without one count as 0.
bool numericTextLess(const QVariant& left, const QVariant& right);

// One of the orders above, and a value prepared for it once, so that sorting many rows
// compares without converting: sortKeyLess on two keys agrees with the order on their values.
enum class SortRule { General, NumberPair, NumericText };
struct SortKey
{
    quint8 rank = 0;   // the pair order: 0 with a pair, 1 without
    quint8 kind = 0;   // the value's kind, in the general order
    double first = 0;  // the pair's first number, or the text's number
    double second = 0; // the pair's second number
    double number = 0; // a number, or a date-time in ms
    QString text;
};
SortKey sortKeyOf(const QVariant& value, SortRule rule);
bool sortKeyLess(const SortKey& left, const SortKey& right);

// Lower-cased horizontal header text -> column, for the given columns; later columns win.
void addHeaderColumns(QMap<QString, int>& headerColumns, const QAbstractItemModel* model,
                      const QList<int>& columns);

} // namespace model
