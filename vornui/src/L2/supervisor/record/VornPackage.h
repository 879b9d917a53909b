#pragma once

#include <QString>
#include <QVector>

namespace type {

// One node of a job's package tree.
struct VornPackage
{
    QVector<VornPackage> packages; // children
    QString name;
    QString value;
    int objectType = 0;
};

} // namespace type
