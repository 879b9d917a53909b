/*
 * Writes string pairs as {"first":"second"} in the order the map yields them, and leaves reading
 * to readStringMapLiteral. Both halves go through text::quoted, so quotes inside them are kept.
 */
#include "util/pack/StringMapStringConverter.h"

#include "util/LiteralReader.h"
#include "util/StringMap.h"
#include "util/pack/ConverterText.h"

#include <QStringList>

namespace util::pack {

QString StringMapStringConverter::toString(const QVariant& value) const
{
    QStringList entries;
    for (const StringMapItem& item : value.value<StringMap>())
        entries.append(text::quoted(item.first) + QLatin1Char(':') + text::quoted(item.second));
    return QLatin1Char('{') + entries.join(QLatin1String(", ")) + QLatin1Char('}');
}

QVariant StringMapStringConverter::fromString(const QString& text, bool* ok) const
{
    const std::optional<StringMap> map = readStringMapLiteral(text);
    // Without a map the result below is empty; ok is false then, unless the text was blank.
    text::reportReadable(ok, map.has_value(), text);
    return QVariant::fromValue(map.value_or(StringMap()));
}

} // namespace util::pack
