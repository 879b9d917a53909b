/*
 * Sets up the application's font and icon. registerApplicationFonts() loads the font files of a
 * folder and stores the resulting family name in a function-local static, which
 * applicationFontFamily() reads later.
 */
#include "ui/ApplicationLook.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

// Resources of a static library are registered by hand, from the global namespace.
static void initApplicationIconResource()
{
    Q_INIT_RESOURCE(applicationIcon);
}

namespace ui {

namespace {

QString& chosenFamily()
{
    static QString family;
    return family;
}

} // namespace

QString registerApplicationFonts(const QString& folder)
{
    QString regular;
    const QDir faces(folder);
    // Every matching face is registered so its weight or style becomes available, but only the
    // regular one decides the family name.
    for (const QString& name :
         faces.entryList({QStringLiteral("Roboto-*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(faces.filePath(name));
        // A failed load gives id -1; the family then stays empty and the system font is used
        // below.
        if (id >= 0 && name == QLatin1String("Roboto-Regular.ttf"))
            regular = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!regular.isEmpty()) {
        chosenFamily() = regular;
    } else {
        chosenFamily() = QGuiApplication::font().family();
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            QStringLiteral("The Roboto fonts were not found in %1 (Debian package fonts-roboto); "
                           "using the system font %2.")
                .arg(folder, chosenFamily()),
            QStringLiteral(__FILE__), __LINE__);
    }
    return chosenFamily();
}

QString applicationFontFamily()
{
    // Also gives a usable name when no fonts have been registered yet.
    return chosenFamily().isEmpty() ? QGuiApplication::font().family() : chosenFamily();
}

QIcon applicationIcon()
{
    // Must come before the addFile() calls, whose ":/" paths resolve only in registered resources.
    initApplicationIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/resources/images/app/vornui-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

} // namespace ui
