#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

// Compile-time declaration of one preference: where the settings view shows it, the key it is
// stored under, its texts and its default, whose type is the preference's type.
struct ConfigDefinition
{
    QString area;
    QString section;
    QString key;
    QString label;
    QString description;
    // A null default marks a preference that cannot be created on demand.
    QVariant defaultValue;
    // Position within the section of the settings view, ascending.
    qint32 order = 0;
    bool visible = false;
};
