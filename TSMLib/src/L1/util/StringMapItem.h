/*
 * Makes a key and value pair a type of its own that a QVariant can hold, equal only when both
 * texts match exactly.
 */
#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>

// One entry of a StringMap: key (first) and value (second).
class StringMapItem : public QPair<QString, QString>
{
public:
    // Q_DECLARE_METATYPE needs a public default constructor.
    StringMapItem() = default;
    StringMapItem(const QString& key, const QString& value)
        : QPair<QString, QString>(key, value)
    {
    }

    bool operator==(const StringMapItem& other) const
    {
        return first == other.first && second == other.second;
    }
    bool operator!=(const StringMapItem& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(StringMapItem)
