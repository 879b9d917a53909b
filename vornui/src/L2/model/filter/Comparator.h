#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// Search terms "field<operator>value": the operator picks a comparator that tests one cell text
// against the value. Operator texts are preferences, cached so row filtering never reads them.
namespace model::filter {

class Comparator
{
public:
    explicit Comparator(const QString& key)
        : m_key(key)
    {
    }
    virtual ~Comparator() = default;

    // Preference key of the operator that selects this comparator.
    QString key() const { return m_key; }
    virtual bool compare(const QString& cell, const QString& operand) const = 0;

private:
    QString m_key;
};

// The cell contains the operand, read as a case-insensitive wildcard pattern.
class ContainsComparator : public Comparator
{
public:
    using Comparator::Comparator;
    bool compare(const QString& cell, const QString& operand) const override;
};

// The whole cell is the operand (a regular expression), white space around it allowed.
class ExactMatchComparator : public Comparator
{
public:
    using Comparator::Comparator;
    bool compare(const QString& cell, const QString& operand) const override;
};

// Dates first, then numbers, then ordinal text order.
class OrderingComparator : public Comparator
{
public:
    enum class Relation { Greater, GreaterOrEqual, Less, LessOrEqual };
    OrderingComparator(const QString& key, Relation relation);
    bool compare(const QString& cell, const QString& operand) const override;

private:
    Relation m_relation;
};

class GreaterThanComparator : public OrderingComparator
{
public:
    explicit GreaterThanComparator(const QString& key)
        : OrderingComparator(key, Relation::Greater)
    {
    }
};

class GreaterOrEqualToComparator : public OrderingComparator
{
public:
    explicit GreaterOrEqualToComparator(const QString& key)
        : OrderingComparator(key, Relation::GreaterOrEqual)
    {
    }
};

class LessThanComparator : public OrderingComparator
{
public:
    explicit LessThanComparator(const QString& key)
        : OrderingComparator(key, Relation::Less)
    {
    }
};

class LessOrEqualToComparator : public OrderingComparator
{
public:
    explicit LessOrEqualToComparator(const QString& key)
        : OrderingComparator(key, Relation::LessOrEqual)
    {
    }
};

using ComparatorPtr = std::shared_ptr<Comparator>;

// Preference key -> comparator, for the six operator keys.
const QMap<QString, ComparatorPtr>& comparatorRegistry();

// Preference key -> current text, for the six operators and the term separator.
QMap<QString, QString> buildConfigMap();
QMap<QString, QString> configMap();

// The comparator of the first operator (longest first) found in the term; null for none.
ComparatorPtr comparatorForTerm(const QString& term);

// Drops the cached operator texts, so changed preferences apply at the next term.
void resetCaches();

// Invalid when the text is no date-time; parses are cached until 10 s pass without one.
QDateTime cachedDateTime(const QString& text);

} // namespace model::filter

namespace type {

struct CachedComparatorPOD
{
    // Every distinct operator text, longest first, ascending among texts of one length.
    QStringList operators;
    QMap<QString, QString> keyByOperator;
    QMap<QString, QString> operatorByKey;
};

} // namespace type

namespace model::filter {
type::CachedComparatorPOD buildOperatorTable();
}
