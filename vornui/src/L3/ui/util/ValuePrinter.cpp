/*
 * Turns a QVariant into text by looking up a printer for its exact type id in a registry shared by
 * all callers. Maps recurse: MapValuePrinter calls printValue() for each entry, so an inner map
 * prints as braces within braces.
 */
#include "ui/util/ValuePrinter.h"

#include <QDebug>
#include <QStringList>

namespace ui::util {

QString IntValuePrinter::print(const QVariant& value) const
{
    // No conversion is tried: a string "5" or a 64-bit integer gives an empty text here.
    return value.userType() == QMetaType::Int ? QString::number(value.toInt()) : QString();
}

QString StringValuePrinter::print(const QVariant& value) const
{
    return value.userType() == QMetaType::QString ? value.toString() : QString();
}

QString MapValuePrinter::print(const QVariant& value) const
{
    const QVariantMap map = value.toMap();
    QStringList entries;
    entries.reserve(map.size());
    // An unsupported value keeps its key: a = 1 and b = 2.5 give "{a:1, b:}".
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        entries.append(entry.key() + QLatin1Char(':') + printValue(entry.value()));
    return QStringLiteral("{%1}").arg(entries.join(QStringLiteral(", ")));
}

ValuePrinters makeValuePrinters()
{
    return {{QMetaType::Int, std::make_shared<IntValuePrinter>()},
            {QMetaType::QString, std::make_shared<StringValuePrinter>()},
            {QMetaType::QVariantMap, std::make_shared<MapValuePrinter>()}};
}

const ValuePrinters& valuePrinters()
{
    static const ValuePrinters printers = makeValuePrinters();
    return printers;
}

QString printValue(const QVariant& value)
{
    const auto printer = valuePrinters().constFind(value.userType());
    if (printer != valuePrinters().cend())
        return printer.value()->print(value);
    qDebug() << "WARNING: Value type" << value.typeName() << "is not supported.";
    return QString();
}

} // namespace ui::util
