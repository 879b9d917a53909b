#pragma once

#include "ui/ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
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

// The rows of a test run once per shipped theme: the column "theme".
inline void addShippedThemeRows()
{
    QTest::addColumn<QString>("theme");
    for (const char* theme : {"Dark", "Blue"})
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

// Registers the shipped theme and makes it the program's; false when it is missing.
inline bool applyShippedTheme(const QString& name)
{
    const QString styleSheet = readShippedTheme(name);
    if (styleSheet.isEmpty())
        return false;
    ui::ThemeManager::instance()->registerTheme(name, styleSheet);
    ui::ThemeManager::instance()->setTheme(name);
    return true;
}

// Where screenshot tests keep their pictures (VORNUI_SCREENSHOTS, else ./screenshots), made.
inline QString screenshotFolder()
{
    const QString folder =
        qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
    QDir().mkpath(folder);
    return folder;
}
