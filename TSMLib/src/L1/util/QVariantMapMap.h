#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// A map of named variant maps, stored as one value.
class QVariantMapMap : public QMap<QString, QVariantMap>
{
public:
    QVariantMapMap() = default;
    QVariantMapMap(const QMap<QString, QVariantMap>& other)
        : QMap<QString, QVariantMap>(other)
    {
    }
};

Q_DECLARE_METATYPE(QVariantMapMap)
