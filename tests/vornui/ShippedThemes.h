#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

// The text of a theme that ships with the program, read from the source tree; empty when missing.
inline QString readShippedTheme(const QString& name)
{
    QFile file(QStringLiteral("%1/plugins/themes/%2.qss")
                   .arg(qEnvironmentVariable("VORNUI_RESOURCES"), name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}
