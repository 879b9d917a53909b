/*
 * Turns a VnQuery into columns, filters, an ordering and a limit, and applies them to records the
 * caller reads. The constructor does all the parsing, resolving names through columnOf and
 * building the patterns, so the const methods work on prepared data. matches() tests one record
 * through a read callback, and order() sorts and cuts a list of ids. onlyValues() and filtersOn()
 * tell what the filters say about a column without reading a record.
 */
#include "RecordQuery.h"

#include "WireText.h"

#include "VnQuery.h"

#include <algorithm>
#include <numeric>

namespace vornfarm {

namespace {

const QString kEquals = QStringLiteral("=");
const QString kNotEquals = QStringLiteral("!=");
const QString kNotEqualsToo = QStringLiteral("<>");
const QString kLess = QStringLiteral("<");
const QString kGreater = QStringLiteral(">");
const QString kLessOrEqual = QStringLiteral("<=");
const QString kGreaterOrEqual = QStringLiteral(">=");
const QString kRegexSign = QStringLiteral("~");
const QString kLikeSign = QStringLiteral("%");
const QString kWildcardSign = QStringLiteral("*");

// SQL LIKE: "%" any run, "_" one character, the rest literal.
QRegularExpression likePattern(const QString& like)
{
    // Literals are escaped one by one, so "n1.%" becomes "n1\..*" and its dot matches only a dot.
    QString pattern;
    for (QChar c : like) {
        if (c == QLatin1Char('%'))
            pattern += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text, as LIKE does; the option lets both
    // wildcards match line breaks too.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

RecordQuery::RecordQuery(const VnQuery& query, const ColumnOf& columnOf)
{
    const VnFieldList& fields = query.fieldList();
    for (int i = 0; i < fields.count(); ++i) {
        // Unknown names are dropped and repeated ones kept once, in the order first asked for.
        const int column = columnOf(fromWire(fields.at(i)->name()));
        if (column >= 0 && !m_fieldColumns.contains(column))
            m_fieldColumns.append(column);
    }
    const VnFilterList& filters = query.filterList();
    for (int i = 0; i < filters.count(); ++i) {
        const VnFilter& source = *filters.at(i);
        Filter filter;
        // Unlike an unknown field, an unknown filter column is kept as a negative number, so that
        // matches() can refuse every record instead of ignoring the condition.
        filter.column = columnOf(fromWire(source.name()));
        filter.negated = source.isNegated();
        filter.sign = fromWire(source.sign());
        for (int v = 0; v < source.values().count(); ++v) {
            const VnField& field = *source.values().at(v);
            Value value;
            value.sign = fromWire(field.sign());
            const QString text = fromWire(field.name());
            value.value = FieldValue::parse(text);
            // The regex is unanchored and ignores case, so "node" finds "MyNode7". The other two
            // forms must match the whole text and respect case, and in Qt's wildcard conversion
            // "*" does not cross a slash.
            if (value.sign == kRegexSign)
                value.pattern = QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
            else if (value.sign == kLikeSign)
                value.pattern = likePattern(text);
            else if (value.sign == kWildcardSign)
                value.pattern =
                    QRegularExpression(QRegularExpression::wildcardToRegularExpression(text));
            filter.values.append(value);
        }
        m_filters.append(filter);
    }
    const QStringList order = fromWire(query.orderBy()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!order.isEmpty()) {
        m_orderColumn = columnOf(order.first());
        m_descending = order.size() > 1 &&
                       order.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        // "name desc" and "name" pass; "name down" and "name DESC x" do not. The problem is only
        // recorded here, and construction goes on.
        const bool knownDirection =
            order.size() == 1 ||
            (order.size() == 2 &&
             (m_descending || order.at(1).compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0));
        if (m_orderColumn < 0 || !knownDirection)
            m_orderProblem = QStringLiteral("cannot order by \"%1\": want \"<column> "
                                            "[ASC|DESC]\" with a column name as the farm "
                                            "spells it")
                                 .arg(fromWire(query.orderBy()));
    }
    m_limit = query.limit();
}

bool RecordQuery::filtersOn(int column) const
{
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [column](const Filter& filter) { return filter.column == column; });
}

// Filters are joined by AND, so a single non-negated equality filter on numbers already bounds the
// result; the records found this way must still go through matches(). The first such filter is
// used, and *values stays untouched on false.
bool RecordQuery::onlyValues(int column, QVector<qint64>* values) const
{
    for (const Filter& filter : m_filters) {
        if (filter.column != column || filter.negated ||
            !(filter.sign.isEmpty() || filter.sign == kEquals))
            continue;
        QVector<qint64> found;
        bool plain = true;
        for (const Value& value : filter.values) {
            // A value with a sign of its own, such as ">", stands for a range or pattern, so the
            // filter is no longer a plain list.
            plain =
                plain && (value.sign.isEmpty() || value.sign == kEquals) && value.value.isNumber();
            found.append(value.value.toNumber());
        }
        if (!plain)
            continue;
        // Values 7, 3, 7 come out as 3, 7.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        *values = found;
        return true;
    }
    return false;
}

bool RecordQuery::matches(const ReadColumn& read) const
{
    for (const Filter& filter : m_filters) {
        // An unknown column matches nothing, negated or not.
        if (filter.column < 0)
            return false;
        // Equal flags mean failure: a plain filter that did not pass, or a negated one that did.
        // The first failure ends the loop, so later columns are not read.
        if (passes(filter, read(filter.column)) == filter.negated)
            return false;
    }
    return true;
}

bool RecordQuery::compareWith(const QString& sign, const FieldValue& recordValue,
                              const Value& value)
{
    // passes() hands over a pattern sign only when it is the value's own, which is when the
    // constructor built the pattern. An invalid pattern matches nothing.
    if (sign == kRegexSign || sign == kLikeSign || sign == kWildcardSign)
        return value.pattern.isValid() && value.pattern.match(recordValue.toText()).hasMatch();
    const int order = FieldValue::compare(recordValue, value.value);
    if (sign == kEquals)
        return order == 0;
    if (sign == kLess)
        return order < 0;
    if (sign == kGreater)
        return order > 0;
    if (sign == kLessOrEqual)
        return order <= 0;
    if (sign == kGreaterOrEqual)
        return order >= 0;
    return false;
}

bool RecordQuery::passes(const Filter& filter, const FieldValue& recordValue) const
{
    // A value's own sign replaces the filter's for that value.
    const auto matchesValue = [&recordValue](const Value& value, const QString& sign) {
        return compareWith(value.sign.isEmpty() ? sign : value.sign, recordValue, value);
    };
    // One matching value is enough; an empty list matches nothing.
    if (filter.sign == kEquals) {
        return std::any_of(filter.values.begin(), filter.values.end(),
                           [&](const Value& value) { return matchesValue(value, kEquals); });
    }
    // Each value is tested for equality and none may match, so several values mean "neither of
    // these", and an empty list passes.
    if (filter.sign == kNotEquals || filter.sign == kNotEqualsToo) {
        return std::none_of(filter.values.begin(), filter.values.end(),
                            [&](const Value& value) { return matchesValue(value, kEquals); });
    }
    // Only the first value counts for an ordering sign.
    if (filter.sign == kLess || filter.sign == kGreater || filter.sign == kLessOrEqual ||
        filter.sign == kGreaterOrEqual)
        return !filter.values.isEmpty() && matchesValue(filter.values.first(), filter.sign);
    return false;
}

// sortKey must return the value of the order column for an id. For ids 9, 4, 7 with keys b, a, b,
// a descending order gives 7, 9, 4.
QVector<int> RecordQuery::order(QVector<int> ids,
                                const std::function<FieldValue(int)>& sortKey) const
{
    // Sorting by id first lets the stable sort below leave equal keys in ascending id order, in
    // descending queries too.
    std::sort(ids.begin(), ids.end());
    if (m_orderColumn >= 0) {
        // Keys are read once per id rather than at every comparison. Positions are sorted instead
        // of ids, so that keys and ids stay aligned.
        QVector<FieldValue> keys;
        keys.reserve(ids.size());
        for (int id : ids)
            keys.append(sortKey(id));
        QVector<int> positions(ids.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            const int order = FieldValue::compare(keys[a], keys[b]);
            return m_descending ? order > 0 : order < 0;
        });
        QVector<int> sorted;
        sorted.reserve(ids.size());
        for (int position : positions)
            sorted.append(ids[position]);
        ids = sorted;
    }
    // The cut comes after sorting, so the limit keeps the first ids in the final order; zero or
    // less means no limit.
    if (m_limit > 0 && ids.size() > m_limit)
        ids.resize(m_limit);
    return ids;
}

} // namespace vornfarm
