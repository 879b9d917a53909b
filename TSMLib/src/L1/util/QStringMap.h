#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// A text-to-text map registered as a value type of its own; it has no text converter.
class QStringMap : public QMap<QString, QString>
{
public:
    QStringMap() = default;
    QStringMap(const QMap<QString, QString>& other)
        : QMap<QString, QString>(other)
    {
    }
};

Q_DECLARE_METATYPE(QStringMap)
