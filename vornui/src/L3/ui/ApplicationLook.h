#pragma once

#include <QIcon>
#include <QString>

namespace ui {

// Where Debian's fonts-roboto puts the faces (scripts/install-deps.sh installs it).
inline const QString ROBOTO_FONT_FOLDER =
    QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");

// Registers every "Roboto-*.ttf" face of the folder with the font database. Answers the family
// the program's font takes: that of the regular face when it was registered, else the system
// font's, with a warning.
QString registerApplicationFonts(const QString& folder = ROBOTO_FONT_FOLDER);

// The family registerApplicationFonts chose last; the system font's before it ran.
QString applicationFontFamily();

// The program's own window icon, at every size it is drawn in.
QIcon applicationIcon();

} // namespace ui
