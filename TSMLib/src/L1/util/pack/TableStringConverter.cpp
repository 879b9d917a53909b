/*
 * Writes a table as a list of rows, each a list of quoted cells, and leaves reading to
 * readTableLiteral.
 */
#include "util/pack/TableStringConverter.h"

#include "util/LiteralReader.h"
#include "util/Table.h"
#include "util/pack/ConverterText.h"

#include <QStringList>

namespace util::pack {

namespace {

// Accepts a plain nested vector as well as a type::Table. Qt treats them as different types, so
// each must be taken out as what it is.
type::Table tableOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QVector<QVector<QString>>>())
        return type::Table(value.value<QVector<QVector<QString>>>());
    return value.value<type::Table>();
}

} // namespace

QString TableStringConverter::toString(const QVariant& value) const
{
    QStringList rows;
    for (const QVector<QString>& row : tableOf(value)) {
        QStringList cells;
        for (const QString& cell : row)
            cells.append(text::quoted(cell));
        // Rows may differ in length: a and b over c gives [["a", "b"], ["c"]]. A row without cells
        // is written [], as is a table without rows.
        rows.append(QLatin1Char('[') + cells.join(QLatin1String(", ")) + QLatin1Char(']'));
    }
    return QLatin1Char('[') + rows.join(QLatin1String(", ")) + QLatin1Char(']');
}

QVariant TableStringConverter::fromString(const QString& text, bool* ok) const
{
    const std::optional<type::Table> table = readTableLiteral(text);
    text::reportReadable(ok, table.has_value(), text);
    return QVariant::fromValue(table.value_or(type::Table()));
}

} // namespace util::pack
