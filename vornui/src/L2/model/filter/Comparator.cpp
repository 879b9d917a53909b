/*
 * Picks a comparator for a search term and tests cell texts with it. comparatorForTerm searches
 * the term for the current operator texts, maps the one it finds to a preference key, and that key
 * to a shared comparator in the registry. The operator table is built from configMap, so one cache
 * feeds the other and resetCaches has to free both. Ordering comparators also go through
 * cachedDateTime, which keeps parsed dates between calls.
 */
#include "model/filter/Comparator.h"

#include "cache/LoneCache.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "util/TimeText.h"

#include <QDate>
#include <QHash>
#include <QRegExp>
#include <QTimer>

namespace model::filter {

namespace {

constexpr int CACHE_TIMEOUT_MS = 10000;

const QList<const ConfigDefinition*>& filterDefinitions()
{
    // The term separator is no operator but is listed too, so configMap can supply its text as
    // well.
    static const QList<const ConfigDefinition*> definitions{
        &UI_FILTER_COLUMN_EQUAL_TO,     &UI_FILTER_COLUMN_EXACT_EQUAL_TO,
        &UI_FILTER_COLUMN_GREATER_THAN, &UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO,
        &UI_FILTER_COLUMN_LESS_THAN,    &UI_FILTER_COLUMN_LESS_OR_EQUAL_TO,
        &UI_FILTER_TERM_SEPARATOR};
    return definitions;
}

cache::LoneCache<QMap<QString, QString>>& configMapCache()
{
    static cache::LoneCache<QMap<QString, QString>> cache(QStringLiteral("ConfigMap"),
                                                          CACHE_TIMEOUT_MS, true, buildConfigMap);
    return cache;
}

cache::LoneCache<type::CachedComparatorPOD>& operatorTableCache()
{
    static cache::LoneCache<type::CachedComparatorPOD> cache(
        QStringLiteral("Comparator"), CACHE_TIMEOUT_MS, true, buildOperatorTable);
    return cache;
}

// A bare "MM/dd" or "yyyy/MM/dd" operand stands for the whole day.
QDateTime endOfDayIfBareDate(const QDateTime& operand, const QString& text)
{
    const QString lower = text.toLower();
    if (!QDate::fromString(lower, QStringLiteral("MM/dd")).isValid() &&
        !QDate::fromString(lower, QStringLiteral("yyyy/MM/dd")).isValid())
        return operand;
    QDateTime endOfDay = operand;
    endOfDay.setTime(QTime(23, 59, 59, 999));
    return endOfDay;
}

template<typename T>
bool relate(OrderingComparator::Relation relation, const T& cell, const T& operand)
{
    // Every relation is expressed through operator< alone. With cell and operand both 5, Greater
    // gives 5 < 5, false, and GreaterOrEqual gives !(5 < 5), true.
    switch (relation) {
    case OrderingComparator::Relation::Greater:
        return operand < cell;
    case OrderingComparator::Relation::GreaterOrEqual:
        return !(cell < operand);
    case OrderingComparator::Relation::Less:
        return cell < operand;
    case OrderingComparator::Relation::LessOrEqual:
        return !(operand < cell);
    }
    return false;
}

} // namespace

bool ContainsComparator::compare(const QString& cell, const QString& operand) const
{
    // exactMatch tests the whole cell, so the stars are what make this a "contains" test. An empty
    // operand becomes "**" and accepts every cell; * and ? typed by the user stay wildcards.
    QRegExp pattern(QStringLiteral("*%1*").arg(operand), Qt::CaseInsensitive,
                    QRegExp::WildcardUnix);
    return pattern.exactMatch(cell);
}

bool ExactMatchComparator::compare(const QString& cell, const QString& operand) const
{
    // The operand "done" accepts " Done ". An unfinished pattern such as "(" is invalid and
    // matches nothing.
    QRegExp pattern(QStringLiteral("\\s*%1\\s*").arg(operand), Qt::CaseInsensitive);
    return pattern.exactMatch(cell);
}

OrderingComparator::OrderingComparator(const QString& key, Relation relation)
    : Comparator(key)
    , m_relation(relation)
{
}

bool OrderingComparator::compare(const QString& cell, const QString& operand) const
{
    // Both sides must parse as dates, or both as numbers, for that reading to be used; a mixed
    // pair falls through to text. As numbers 9 is less than 10, while as text "9" sorts after
    // "10".
    const QDateTime cellTime = cachedDateTime(cell);
    QDateTime operandTime = cachedDateTime(operand);
    if (cellTime.isValid() && operandTime.isValid()) {
        // "After 2024/03/05" has to start once that day is over, and "up to 2024/03/05" has to
        // include it. The other two relations use the parsed time unchanged.
        if (m_relation == Relation::Greater || m_relation == Relation::LessOrEqual)
            operandTime = endOfDayIfBareDate(operandTime, operand);
        return relate(m_relation, cellTime, operandTime);
    }
    bool cellIsNumber = false;
    const float cellNumber = cell.toFloat(&cellIsNumber);
    if (cellIsNumber) {
        bool operandIsNumber = false;
        const float operandNumber = operand.toFloat(&operandIsNumber);
        if (operandIsNumber)
            return relate(m_relation, cellNumber, operandNumber);
    }
    return relate(m_relation, cell, operand);
}

const QMap<QString, ComparatorPtr>& comparatorRegistry()
{
    // Keyed by preference key, not operator text, so the map stays valid when the user changes an
    // operator.
    static const QMap<QString, ComparatorPtr> registry = [] {
        QMap<QString, ComparatorPtr> map;
        auto add = [&map](const ConfigDefinition& definition, ComparatorPtr comparator) {
            map.insert(definition.key, std::move(comparator));
        };
        add(UI_FILTER_COLUMN_EQUAL_TO,
            std::make_shared<ContainsComparator>(UI_FILTER_COLUMN_EQUAL_TO.key));
        add(UI_FILTER_COLUMN_EXACT_EQUAL_TO,
            std::make_shared<ExactMatchComparator>(UI_FILTER_COLUMN_EXACT_EQUAL_TO.key));
        add(UI_FILTER_COLUMN_GREATER_THAN,
            std::make_shared<GreaterThanComparator>(UI_FILTER_COLUMN_GREATER_THAN.key));
        add(UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO,
            std::make_shared<GreaterOrEqualToComparator>(UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO.key));
        add(UI_FILTER_COLUMN_LESS_THAN,
            std::make_shared<LessThanComparator>(UI_FILTER_COLUMN_LESS_THAN.key));
        add(UI_FILTER_COLUMN_LESS_OR_EQUAL_TO,
            std::make_shared<LessOrEqualToComparator>(UI_FILTER_COLUMN_LESS_OR_EQUAL_TO.key));
        return map;
    }();
    return registry;
}

QMap<QString, QString> buildConfigMap()
{
    QMap<QString, QString> map;
    for (const ConfigDefinition* definition : filterDefinitions())
        map.insert(definition->key, config::ConfigManager::get(*definition)->value().toString());
    return map;
}

QMap<QString, QString> configMap()
{
    return configMapCache().value();
}

type::CachedComparatorPOD buildOperatorTable()
{
    type::CachedComparatorPOD table;
    table.operatorByKey = configMap();
    // Ascending key order: the last key wins a text that two preferences share.
    for (auto it = table.operatorByKey.cbegin(); it != table.operatorByKey.cend(); ++it)
        table.keyByOperator.insert(it.value(), it.key());
    // keys() is ascending, and the stable sort below keeps that order among texts of equal length.
    table.operators = table.keyByOperator.keys();
    std::stable_sort(table.operators.begin(), table.operators.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return table;
}

ComparatorPtr comparatorForTerm(const QString& term)
{
    const type::CachedComparatorPOD table = operatorTableCache().value();
    // The longest text found anywhere in the term wins, not the leftmost. With ">" and ">="
    // configured, "cores>=4" contains both, and trying ">" first would choose the wrong
    // comparator.
    for (const QString& text : table.operators) {
        // Every string contains the empty one, so a blank preference would otherwise match all
        // terms.
        if (text.isEmpty() || !term.contains(text))
            continue;
        // The separator's key has no registry entry, so a match on its text gives null.
        return comparatorRegistry().value(table.keyByOperator.value(text));
    }
    return nullptr;
}

void resetCaches()
{
    // The operator table is rebuilt from configMap; freeing only the table could bring the old
    // texts back.
    configMapCache().free();
    operatorTableCache().free();
}

QDateTime cachedDateTime(const QString& text)
{
    // The hash has no lock and the timer needs the event loop of the thread that made the first
    // call, so calls belong on that one thread.
    static QHash<QString, QDateTime> parsed;
    static QTimer* const timer = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [] { parsed = QHash<QString, QDateTime>(); });
        return t;
    }();
    auto it = parsed.find(text);
    // Failed parses are stored too, as invalid values, so plain text cells are not parsed again on
    // each pass.
    if (it == parsed.end())
        it = parsed.insert(text, util::parseDateTime(text));
    const QDateTime result = it.value();
    // Restarting on each call, hits included, puts off the clearing while filtering goes on.
    timer->start(CACHE_TIMEOUT_MS);
    return result;
}

} // namespace model::filter
