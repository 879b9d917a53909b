/*
 * Converts between a settings map and one JSON document, using the two function shapes that
 * QSettings::registerFormat takes. Writing turns values of a few types into marked strings through
 * the converters and leaves the rest to Qt's JSON conversion. Reading turns the JSON into variants
 * and then replaces marked strings by what their converter yields. The marker written and the
 * pattern read have to stay in step. Content that cannot be read is logged as a warning and does
 * not make reading fail.
 */
#include "config/JsonSettingsFormat.h"

#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/StringConversion.h"
#include "util/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace config {

namespace {

// The pattern in readJsonSettings() must accept what this yields: a type name without blanks, a
// comma, one blank, then the converter text.
const QString kTypedValueFormat = QStringLiteral("type::%1, %2");

// The name a value is stored under in the "type::" form, or empty when it has a JSON form.
QString typedValueName(const QVariant& value)
{
    // A table's Qt name ("QVector<QVector<QString> >") holds a blank the reader cannot take.
    if (value.userType() == qMetaTypeId<type::Table>() ||
        value.userType() == qMetaTypeId<QVector<QVector<QString>>>())
        return TYPE_NAME_TYPE_TABLE;
    // A type added here also needs an entry in the string converter registry, since the reader
    // looks the name up there and otherwise leaves the value as text.
    static const QStringList typedNames = {TYPE_NAME_CHOICE_VALUE, TYPE_NAME_QVARIANTMAPMAP,
                                           TYPE_NAME_STRING_MAP, TYPE_NAME_BYTE_ARRAY,
                                           TYPE_NAME_PATH};
    const QString typeName = QString::fromLatin1(value.typeName());
    return typedNames.contains(typeName) ? typeName : QString();
}

// As stored: objects as variant maps, arrays as variant lists and every number as a double
// (Qt's own conversion would make whole numbers 64-bit integers, which no converter takes).
QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    // A null becomes an invalid variant, but its key stays in the map.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QVariant();
}

void logSettingsWarning(const QString& message)
{
    // The place logged is that of this helper, so the message itself has to name the setting or
    // the error.
    logging::LogManager::log(LOG_LEVEL_WARNING, message, QStringLiteral(__FILE__), __LINE__);
}

} // namespace

bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    // A top-level array parses without an error, so it is dropped without a warning. Returning
    // true with an empty map keeps QSettings from reporting a format error.
    if (!document.isObject()) {
        if (error.error != QJsonParseError::NoError)
            logSettingsWarning(QStringLiteral("Settings file is not valid JSON (%1); reading "
                                              "no values")
                                   .arg(error.errorString()));
        map.clear();
        return true;
    }

    map = fromJson(document.object()).toMap();
    // The type name ends at the first blank, so later commas belong to the text: "type::T, a, b"
    // gives "T" and "a, b". The dot option lets the text hold line breaks.
    static const QRegularExpression typedValue(
        QRegularExpression::anchoredPattern(QStringLiteral("type::(\\S+), (.*)")),
        QRegularExpression::DotMatchesEverythingOption);
    // Only top-level values are examined; a marked string inside a nested object or list stays a
    // string.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().userType() != QMetaType::QString)
            continue;
        const QRegularExpressionMatch match = typedValue.match(it.value().toString());
        if (!match.hasMatch())
            continue;
        const QString typeName = match.captured(1);
        if (!util::stringConverterRegistry().contains(typeName)) {
            logSettingsWarning(QStringLiteral("Setting '%1' names the unknown type '%2'; keeping "
                                              "its text")
                                   .arg(it.key(), typeName));
            continue;
        }
        bool readable = false;
        const QVariant value = util::stringToVariant(typeName, match.captured(2), &readable);
        if (!readable) {
            logSettingsWarning(QStringLiteral("Setting '%1' could not be read as '%2'; keeping "
                                              "its text")
                                   .arg(it.key(), typeName));
            continue;
        }
        it.value() = value;
    }
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Works on a copy, so the caller's map keeps its real values.
    QVariantMap values = map;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString typeName = typedValueName(it.value());
        // The two-argument arg() fills both places in one pass, so a "%1" within the converter
        // text is left alone.
        if (!typeName.isEmpty())
            it.value() = kTypedValueFormat.arg(typeName, util::variantToString(it.value()));
    }
    device.write(
        QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Indented));
    return true;
}

} // namespace config
