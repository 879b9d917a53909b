#include "util/LiteralReader.h"

#include "python/Literal.h"

#include <QRegularExpression>

namespace util {

namespace {

// The evaluation answers an empty result both for an empty display and for a text that is no
// literal; only the empty displays themselves are empty on purpose.
bool isEmptyDisplay(const QString& text, const QStringList& displays)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return displays.contains(QString(text).remove(whitespace));
}

} // namespace

std::optional<QVariantMap> readMapLiteral(const QString& text)
{
    QVariantMap map = python::evalLiteralMap(text);
    if (map.isEmpty() && !isEmptyDisplay(text, {QStringLiteral("{}")}))
        return std::nullopt;
    return map;
}

std::optional<StringMap> readStringMapLiteral(const QString& text)
{
    const python::LiteralPairs pairs = python::evalLiteralStringMap(text);
    if (pairs.isEmpty() && !isEmptyDisplay(text, {QStringLiteral("{}")}))
        return std::nullopt;
    StringMap map;
    for (const auto& [key, value] : pairs)
        map.append(StringMapItem(key, value));
    return map;
}

std::optional<type::Table> readTableLiteral(const QString& text)
{
    type::Table table = python::evalLiteralTable(text);
    if (table.isEmpty() && !isEmptyDisplay(text, {QStringLiteral("[]"), QStringLiteral("{}")}))
        return std::nullopt;
    return table;
}

} // namespace util
