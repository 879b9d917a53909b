#pragma once

#include <QByteArray>
#include <QString>

namespace preference {

// A saved window layout; geometry and state are the Base64 texts the window manager made.
struct LayoutRecord
{
    QString name;
    QByteArray geometry;
    QByteArray state;
};

} // namespace preference
