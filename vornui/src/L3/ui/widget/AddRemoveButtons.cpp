/*
 * Picks one size and one colour for both buttons, preferring the main window's values, and sets
 * the two icons from them.
 */
#include "ui/widget/AddRemoveButtons.h"

#include "ui/ThemeManager.h"
#include "ui/VornUIMainWindow.h"

#include "image/IconTint.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"

#include <QAbstractButton>

namespace ui::widget {

void tintAddRemoveButtons(QAbstractButton* add, QAbstractButton* remove, const QWidget* editor,
                          int fallbackSize)
{
    // The manager knows the window only as a plugin host. The cast gives null for another kind of
    // host, and the fallbacks then apply as if there were no window.
    const plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    const auto* window =
        host ? dynamic_cast<const VornUIMainWindow*>(const_cast<plugin::PluginHost*>(host))
             : nullptr;
    const int size = window ? window->toolButtonSize() : fallbackSize;
    // Without a main window the theme's text colour: an editor not yet shown has no style.
    const ThemeManager* themes = ThemeManager::instancePointer();
    // Order of choice: the main window's text colour, a valid theme colour, then the editor's
    // palette.
    const QColor colour = window ? window->palette().color(QPalette::WindowText)
                          : themes && themes->foregroundColor().isValid()
                              ? themes->foregroundColor()
                              : editor->palette().color(QPalette::WindowText);
    image::setSquareButtonIcon(add, QStringLiteral("add.png"), colour, size);
    image::setSquareButtonIcon(remove, QStringLiteral("remove.png"), colour, size);
}

} // namespace ui::widget
