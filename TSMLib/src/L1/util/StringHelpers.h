#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace util {

QString capitalizeFirstLetter(const QString& text);
QString escapeBackslashes(const QString& text);
QString escapeDoubleQuotes(const QString& text);

// Quote characters as the central preference store keeps them: " as "||INVERTED_COMMAS||",
// ' as "||INVERTED_COMMA||".
QString encodeQuotes(const QString& text);
QString decodeQuotes(const QString& text);

// Blanks become "_"; every other ASCII character that is not a letter, digit or "_" goes.
// Characters beyond ASCII stay.
QString toIdentifier(const QString& text);
// The single-character texts of the ASCII codes that toIdentifier removes, ascending.
const QStringList& nonIdentifierCharacters();

QVariant listOrDefault(const QStringList& list, const QVariant& defaultValue);
// "key" + separator + "value" per entry, in key order.
QStringList joinMapEntries(const QMap<QString, QString>& map, const QString& separator);
// The map's value for the key unless it is missing or empty.
QString stringMapValue(const QString& key, const QMap<QString, QString>& map,
                       const QString& defaultValue);

} // namespace util
