#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

namespace type {

// Rows of text cells; rows may differ in length.
class Table : public QVector<QVector<QString>>
{
public:
    using QVector<QVector<QString>>::QVector;
    Table() = default;
    Table(const QVector<QVector<QString>>& rows)
        : QVector<QVector<QString>>(rows)
    {
    }
};

} // namespace type

Q_DECLARE_METATYPE(type::Table)
