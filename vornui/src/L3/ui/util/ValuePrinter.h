#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

namespace ui::util {

// Turns a value of one QVariant type into the text of a property row.
class TypeValuePrinter
{
public:
    virtual ~TypeValuePrinter() = default;
    virtual QString print(const QVariant& value) const = 0;
};

class IntValuePrinter : public TypeValuePrinter
{
public:
    QString print(const QVariant& value) const override;
};

class StringValuePrinter : public TypeValuePrinter
{
public:
    QString print(const QVariant& value) const override;
};

// "{key:value, key:value}" in key order, each value printed through the registry.
class MapValuePrinter : public TypeValuePrinter
{
public:
    QString print(const QVariant& value) const override;
};

using ValuePrinters = QMap<int, std::shared_ptr<TypeValuePrinter>>;

ValuePrinters makeValuePrinters();
// The printers by type, built once.
const ValuePrinters& valuePrinters();

// A type without printer gives an empty text and a debug line naming the type.
QString printValue(const QVariant& value);

} // namespace ui::util
