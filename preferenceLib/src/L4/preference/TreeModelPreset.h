#pragma once

#include <QString>
#include <QStringList>

namespace preference {

// A named list of grouping levels for the job or the worker tree.
struct TreeModelPreset
{
    QString name;
    QString type;
    QStringList state;
};

} // namespace preference
