/*
 * Converts between text and QVariant by type name, and between QString and the client library's
 * VnString. The registry picks the converter for a name, while the alias table only sorts names
 * into preference types and plays no part in converting. Both tables are built on first use and
 * stay unchanged afterwards. Text for the client library passes through UTF-8 in both directions.
 */
#include "util/StringConversion.h"

#include "util/Assert.h"
#include "util/Constants.h"
#include "util/ValueTypes.h"
#include "util/pack/BoolStringConverter.h"
#include "util/pack/ChoiceValueStringConverter.h"
#include "util/pack/DoubleStringConverter.h"
#include "util/pack/IntStringConverter.h"
#include "util/pack/PathStringConverter.h"
#include "util/pack/QByteArrayStringConverter.h"
#include "util/pack/QStringListStringConverter.h"
#include "util/pack/QStringStringConverter.h"
#include "util/pack/QVariantMapMapStringConverter.h"
#include "util/pack/QVariantMapStringConverter.h"
#include "util/pack/StringMapStringConverter.h"
#include "util/pack/TableStringConverter.h"

namespace util {

namespace {

// The names given share one converter object. A name registered twice would keep the later
// converter, because insert() replaces the value.
template<typename Converter>
void registerConverter(StringConverterRegistry& registry, const QStringList& names)
{
    const auto converter = std::make_shared<Converter>();
    for (const QString& name : names)
        registry.insert(name, converter);
}

} // namespace

const StringConverterRegistry& stringConverterRegistry()
{
    static const StringConverterRegistry registry = [] {
        // Runs once, ahead of the first converter, as part of the static's initialiser, so whoever
        // reaches the registry has it done.
        registerValueTypes();
        StringConverterRegistry converters;
        registerConverter<pack::BoolStringConverter>(converters,
                                                     {TYPE_NAME_BOOL, TYPE_NAME_BOOLEAN});
        registerConverter<pack::ChoiceValueStringConverter>(
            converters, {TYPE_NAME_CHOICE_VALUE, TYPE_NAME_CHOICE});
        registerConverter<pack::DoubleStringConverter>(
            converters, {TYPE_NAME_DOUBLE, TYPE_NAME_FLOAT, TYPE_NAME_REAL});
        registerConverter<pack::IntStringConverter>(converters, {TYPE_NAME_INT, TYPE_NAME_INTEGER});
        registerConverter<pack::QStringStringConverter>(
            converters, {TYPE_NAME_QSTRING, TYPE_NAME_STRING, TYPE_NAME_TEXT});
        registerConverter<pack::PathStringConverter>(converters, {TYPE_NAME_PATH});
        registerConverter<pack::QByteArrayStringConverter>(converters, {TYPE_NAME_BYTE_ARRAY});
        registerConverter<pack::QStringListStringConverter>(
            converters, {TYPE_NAME_QSTRINGLIST, TYPE_NAME_STRINGLIST, TYPE_NAME_QVARIANTLIST});
        // Checklists and string maps are read and written like variant maps here;
        // typeNameAliases() is where TYPE_NAME_CHECKLIST is kept apart.
        registerConverter<pack::QVariantMapStringConverter>(
            converters, {TYPE_NAME_QVARIANTMAP, TYPE_NAME_CHECKLIST, TYPE_NAME_STRINGMAP});
        registerConverter<pack::QVariantMapMapStringConverter>(
            converters, {TYPE_NAME_QVARIANTMAPMAP, TYPE_NAME_STRINGMAPMAP});
        registerConverter<pack::StringMapStringConverter>(converters, {TYPE_NAME_STRING_MAP});
        registerConverter<pack::TableStringConverter>(
            converters, {TYPE_NAME_TABLE, TYPE_NAME_TYPE_TABLE, TYPE_NAME_STRING_TABLE});
        return converters;
    }();
    return registry;
}

const QMap<QString, QString>& typeNameAliases()
{
    static const QMap<QString, QString> aliases = [] {
        // Each group lists its own canonical name too, so looking up a name that is already
        // canonical gives it back. TYPE_NAME_QVARIANTMAP sits with TYPE_NAME_STRINGMAP, so a value
        // of that type is reported as a string map and not as a checklist.
        const QList<QPair<QString, QStringList>> groups = {
            {TYPE_NAME_BOOLEAN, {TYPE_NAME_BOOLEAN, TYPE_NAME_BOOL}},
            {TYPE_NAME_CHOICE, {TYPE_NAME_CHOICE, TYPE_NAME_CHOICE_VALUE}},
            {TYPE_NAME_REAL, {TYPE_NAME_REAL, TYPE_NAME_DOUBLE, TYPE_NAME_FLOAT}},
            {TYPE_NAME_INTEGER, {TYPE_NAME_INTEGER, TYPE_NAME_INT, TYPE_NAME_LONGLONG}},
            {TYPE_NAME_TEXT,
             {TYPE_NAME_TEXT, TYPE_NAME_STRING, TYPE_NAME_QSTRING, TYPE_NAME_PATH,
              TYPE_NAME_BYTE_ARRAY}},
            {TYPE_NAME_STRINGLIST,
             {TYPE_NAME_STRINGLIST, TYPE_NAME_QSTRINGLIST, TYPE_NAME_QVARIANTLIST}},
            {TYPE_NAME_STRINGMAP,
             {TYPE_NAME_STRINGMAP, TYPE_NAME_STRING_MAP, TYPE_NAME_QVARIANTMAP}},
            {TYPE_NAME_CHECKLIST, {TYPE_NAME_CHECKLIST}},
            {TYPE_NAME_TABLE, {TYPE_NAME_TABLE, TYPE_NAME_TYPE_TABLE, TYPE_NAME_STRING_TABLE}},
            {TYPE_NAME_STRINGMAPMAP, {TYPE_NAME_STRINGMAPMAP, TYPE_NAME_QVARIANTMAPMAP}},
        };
        QMap<QString, QString> map;
        // Turns the groups round into one entry per name: the real group becomes TYPE_NAME_REAL,
        // TYPE_NAME_DOUBLE and TYPE_NAME_FLOAT, each with the value TYPE_NAME_REAL.
        for (const auto& [canonical, names] : groups) {
            for (const QString& name : names)
                map.insert(name, canonical);
        }
        return map;
    }();
    return aliases;
}

QVariant stringToVariant(const QString& typeName, const QString& text, bool* ok)
{
    // value() gives a null pointer for an unknown name, so the assertion must stay ahead of the
    // call through it.
    const auto converter = stringConverterRegistry().value(typeName);
    exception::assertCondition(
        converter != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Unknown type '%1' for conversion to variant").arg(typeName));
    return converter->fromString(text, ok);
}

QString variantToString(const QVariant& value)
{
    // This is Qt's own name for the stored type, so the registry has to hold the names Qt uses
    // beside the preference names.
    const QString typeName = QString::fromLatin1(value.typeName());
    const auto converter = stringConverterRegistry().value(typeName);
    exception::assertCondition(
        converter != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Unknown type '%1' for conversion from variant").arg(typeName));
    return converter->toString(value);
}

// A type without an alias falls back to text here, where variantToString() would fail its
// assertion for a type without a converter; a name from here is therefore no proof that the value
// can be written.
QString variantTypeName(const QVariant& value)
{
    return typeNameAliases().value(QString::fromLatin1(value.typeName()), TYPE_NAME_TEXT);
}

VnString toVnString(const QString& text)
{
    // The size is counted in bytes after encoding, not in characters: "é" is one character but 2
    // bytes. The array is kept in a variable so that the pointer stays valid during the call.
    const QByteArray bytes = text.toUtf8();
    return VnString(bytes.constData(), bytes.size());
}

VnString variantToVnString(const QVariant& value)
{
    return toVnString(variantToString(value));
}

QString fromVnString(const VnString& text)
{
    // Passing the length keeps a zero byte inside the text from ending it. Bytes that are not
    // valid UTF-8 come out as replacement characters and do not survive a round trip.
    return QString::fromUtf8(text.constData(), text.length());
}

} // namespace util
