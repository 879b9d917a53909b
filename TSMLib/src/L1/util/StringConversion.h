#pragma once

#include "util/pack/IStringConverter.h"

#include "VnString.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

namespace util {

using StringConverterRegistry = QMap<QString, std::shared_ptr<pack::IStringConverter>>;

// Text converters by type name (case-sensitive); several names share one converter.
const StringConverterRegistry& stringConverterRegistry();
// Any type name to one of the ten preference types ("text", "integer", "real", ...).
const QMap<QString, QString>& typeNameAliases();

// The converter of typeName reads the text; an unknown name fails the assertion. *ok (when
// given) is false when the text was not readable and the value is only the empty one.
QVariant stringToVariant(const QString& typeName, const QString& text, bool* ok = nullptr);
// The converter of the value's own type name writes it; an unknown name fails the assertion.
QString variantToString(const QVariant& value);
// The preference type of the value's type name, "text" for any name without one.
QString variantTypeName(const QVariant& value);

// The text's UTF-8 bytes as the client library's string.
VnString toVnString(const QString& text);
VnString variantToVnString(const QVariant& value);
// The client library's string, read as UTF-8.
QString fromVnString(const VnString& text);

} // namespace util
