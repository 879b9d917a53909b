/*
 * Turns a search text into terms and defines the row orders of the lists. The orders exist in two
 * forms, as direct comparisons of two values and as keys prepared once per value, and both build
 * on the same sorting into kinds and the same number extraction. A change to one form therefore
 * needs the same change in the other, or a list sorted by keys would differ from one sorted by
 * values.
 */
#include "model/FieldFilterProxyModelTerms.h"

#include "config/ConfigDefinitions.h"

#include <QDateTime>

#include <cmath>
#include <optional>
#include <utility>

namespace model {

namespace {

// Kinds in the order they sort.
enum class ValueKind { Invalid, DateTime, Number, Text };

// A null variant counts as Invalid even when it has a type. Types not listed fall to Text and
// compare by toString(), so a bool sorts "false" before "true".
ValueKind kindOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return ValueKind::Invalid;
    switch (value.userType()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ValueKind::DateTime;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ValueKind::Number;
    default:
        return ValueKind::Text;
    }
}

bool hasWildcard(const QString& term)
{
    for (const QChar c : term) {
        // The backslash counts too, because the WildcardUnix syntax reads it as an escape.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
            c == QLatin1Char('\\'))
            return true;
    }
    return false;
}

// NaN compares false both ways, which no sort survives.
double orderable(double number)
{
    return std::isnan(number) ? 0 : number;
}

// "12-40", "3 of 7": two numbers with something between them and nothing around them.
std::optional<std::pair<double, double>> numberPairOf(const QString& text)
{
    static const QRegExp pairForm(QStringLiteral("^(\\d+)\\D+(\\d+)$"));
    // Matching writes the captures into the QRegExp itself, so each call works on its own copy;
    // sort keys are also built on pool threads, which would otherwise share that state.
    QRegExp matcher = pairForm;
    // "12-40" gives 12 and 40. "1-2-3" gives nothing, since the part between the two numbers may
    // not contain digits, and neither does a plain "12".
    if (!matcher.exactMatch(text))
        return std::nullopt;
    return std::make_pair(matcher.cap(1).toDouble(), matcher.cap(2).toDouble());
}

// The text as a number, else its first run of digits with an optional fraction, else 0.
double numberOfText(const QString& text)
{
    bool isNumber = false;
    // Trying the whole text first keeps signs and exponents: "-3" is -3 and "1e3" is 1000, while
    // "x-3" goes through the digit scan below and gives 3.
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return orderable(number);
    int start = 0;
    while (start < text.size() && !text.at(start).isDigit())
        ++start;
    if (start == text.size())
        return 0;
    int end = start;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // For "frame 12.5b" the scan starts at index 6, takes "12", then the point and "5", and yields
    // 12.5.
    if (end < text.size() && text.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
    }
    return text.mid(start, end - start).toDouble();
}

} // namespace

QString filterTextOf(const QVariant& value)
{
    // With "ap" in the format hh runs on the twelve-hour clock, so a job from 14:07 is found by
    // "02:07". A plain QDate takes the other path.
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss ap"));
    return value.toString();
}

bool FieldFilterTerm::foundIn(const QString& cell) const
{
    if (!hasWildcards)
        return cell.contains(literal, Qt::CaseInsensitive);
    // The pattern may match anywhere inside the cell: "f*9" finds "shot_f019_v2".
    return cell.indexOf(pattern, 0) >= 0;
}

void FieldFilterTerms::parse(const QString& searchText, const QMap<QString, int>& headerColumns)
{
    const QString text = searchText; // may be our own m_text
    clear();
    m_text = text;
    if (text.isEmpty())
        return;
    const QMap<QString, QString> config = filter::configMap();
    const QString separator = config.value(UI_FILTER_TERM_SEPARATOR.key);
    // An empty separator would cut the text into single characters.
    const QStringList parts =
        separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        FieldFilterTerm term;
        // A null comparator means plain text; the two branches below fill different members of the
        // term.
        term.comparator = filter::comparatorForTerm(part);
        if (term.comparator) {
            const QStringList fieldAndValue =
                part.split(config.value(term.comparator->key()), Qt::KeepEmptyParts);
            // Empty parts are kept, so a term that ends in its operator still splits in two, with
            // an empty operand. An operator that occurs twice gives three parts, and the term then
            // rejects every row.
            term.splitsInTwo = fieldAndValue.size() == 2;
            if (term.splitsInTwo) {
                // A field name that is not in the map falls back to column 0.
                term.column = headerColumns.value(fieldAndValue.at(0), 0);
                term.operand = fieldAndValue.at(1);
            }
        } else {
            // An empty plain part, as a trailing separator can leave, is contained in any cell and
            // so filters nothing out as long as there is a searched column.
            term.literal = part;
            term.hasWildcards = hasWildcard(part);
            if (term.hasWildcards)
                term.pattern = QRegExp(part, Qt::CaseInsensitive, QRegExp::WildcardUnix);
        }
        m_terms.append(term);
    }
}

void FieldFilterTerms::clear()
{
    m_text.clear();
    m_terms.clear();
}

bool generalValueLess(const QVariant& left, const QVariant& right)
{
    const ValueKind leftKind = kindOf(left);
    const ValueKind rightKind = kindOf(right);
    if (leftKind != rightKind)
        return leftKind < rightKind;
    switch (leftKind) {
    case ValueKind::Invalid:
        return false;
    case ValueKind::DateTime:
        // A QDate converts to the start of its day, so dates and date-times share one time line.
        return left.toDateTime() < right.toDateTime();
    case ValueKind::Number:
        return orderable(left.toDouble()) < orderable(right.toDouble());
    case ValueKind::Text:
        return left.toString() < right.toString();
    }
    return false;
}

bool numberPairLess(const QVariant& left, const QVariant& right)
{
    const auto leftPair = numberPairOf(left.toString());
    const auto rightPair = numberPairOf(right.toString());
    if (leftPair && rightPair) {
        // Pairs compare by first number, then by second: "2-5" comes before "10-1", which text
        // order would reverse. Equal pairs such as "1-10" and "1 to 10" are left to the general
        // order.
        if (*leftPair != *rightPair)
            return *leftPair < *rightPair;
        return generalValueLess(left, right);
    }
    // Just one side has a pair here, and that side is the smaller one.
    if (leftPair || rightPair)
        return bool(leftPair);
    return generalValueLess(left, right);
}

bool numericTextLess(const QVariant& left, const QVariant& right)
{
    const double leftNumber = numberOfText(left.toString());
    const double rightNumber = numberOfText(right.toString());
    if (leftNumber != rightNumber)
        return leftNumber < rightNumber;
    // "frame 7" and "take 7" tie on 7, so their texts decide.
    return generalValueLess(left, right);
}

// The general part of the key is filled for every rule because it breaks ties. Members a rule does
// not use keep their zeros and tie in sortKeyLess, which thus needs no rule; the two keys compared
// must come from the same one.
SortKey sortKeyOf(const QVariant& value, SortRule rule)
{
    SortKey key;
    const ValueKind kind = kindOf(value);
    key.kind = quint8(kind);
    switch (kind) {
    case ValueKind::Invalid:
        break;
    case ValueKind::DateTime:
        key.number = double(value.toDateTime().toMSecsSinceEpoch());
        break;
    case ValueKind::Number:
        key.number = orderable(value.toDouble());
        break;
    case ValueKind::Text:
        key.text = value.toString();
        break;
    }
    if (rule == SortRule::NumberPair) {
        const auto pair = numberPairOf(value.toString());
        key.rank = pair ? 0 : 1;
        if (pair) {
            key.first = pair->first;
            key.second = pair->second;
        }
    } else if (rule == SortRule::NumericText) {
        key.first = numberOfText(value.toString());
    }
    return key;
}

// The order of these tests is the order itself. With pairs, "2-5" has rank 0 and first 2, so it
// precedes "10-1" with first 10, and "abc" with rank 1 follows both. Under the general rule the
// first three tests tie and the kind decides.
bool sortKeyLess(const SortKey& left, const SortKey& right)
{
    if (left.rank != right.rank)
        return left.rank < right.rank;
    if (left.first != right.first)
        return left.first < right.first;
    if (left.second != right.second)
        return left.second < right.second;
    if (left.kind != right.kind)
        return left.kind < right.kind;
    switch (ValueKind(left.kind)) {
    case ValueKind::Invalid:
        return false;
    case ValueKind::DateTime:
    case ValueKind::Number:
        return left.number < right.number;
    case ValueKind::Text:
        return left.text < right.text;
    }
    return false;
}

void addHeaderColumns(QMap<QString, int>& headerColumns, const QAbstractItemModel* model,
                      const QList<int>& columns)
{
    if (!model)
        return;
    for (int column : columns) {
        const QString header =
            model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toLower();
        // Existing entries stay in the map, so calls for several models add up.
        headerColumns.insert(header, column);
    }
}

} // namespace model
