#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

// Value of a choice preference: the offered choices (first) and the selected text (second).
class ChoiceValue : public QPair<QStringList, QString>
{
public:
    ChoiceValue() = default;
    ChoiceValue(const QStringList& choices, const QString& selection)
        : QPair<QStringList, QString>(choices, selection)
    {
    }

    bool operator==(const ChoiceValue& other) const
    {
        return first == other.first && second == other.second;
    }
    bool operator!=(const ChoiceValue& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ChoiceValue)
