/*
 * Writes a variant map as a literal such as {"a":true, "n":"5"}, with keys in the map's sorted
 * order, and leaves reading to readMapLiteral.
 */
#include "util/pack/QVariantMapStringConverter.h"

#include "util/LiteralReader.h"
#include "util/pack/ConverterText.h"

#include <QStringList>

namespace util::pack {

QString QVariantMapStringConverter::toString(const QVariant& value) const
{
    const QVariantMap map = value.toMap();
    QStringList entries;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Booleans stand bare, while other values are turned into text and quoted, so the number 5
        // is written "5".
        const QString entryValue = it.value().userType() == QMetaType::Bool
                                       ? it.value().toString()
                                       : text::quoted(it.value().toString());
        entries.append(text::quoted(it.key()) + QLatin1Char(':') + entryValue);
    }
    return QLatin1Char('{') + entries.join(QLatin1String(", ")) + QLatin1Char('}');
}

QVariant QVariantMapStringConverter::fromString(const QString& text, bool* ok) const
{
    // An empty text stands for an empty map and never reaches the literal reader.
    if (text.isEmpty()) {
        text::reportReadable(ok, true, text);
        return QVariantMap();
    }
    const std::optional<QVariantMap> map = readMapLiteral(text);
    text::reportReadable(ok, map.has_value(), text);
    // An unreadable text also gives an empty map; only ok tells the two apart.
    return map.value_or(QVariantMap());
}

} // namespace util::pack
