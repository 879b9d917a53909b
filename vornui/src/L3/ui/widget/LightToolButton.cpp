#include "ui/widget/LightToolButton.h"

#include "ui/ThemeManager.h"

namespace ui::widget {

LightToolButton::LightToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setCheckable(true);
}

LightToolButton::~LightToolButton() = default;

void LightToolButton::nextCheckState()
{
    // Runs before the state flips: a checked button is being turned off.
    const QColor background = ThemeManager::instance()->backgroundColor();
    const QColor shown = isEnabled() && isChecked() ? background : background.lighter(150);
    setStyleSheet(QStringLiteral("border: 0 solid black; padding: 0; background-color: %1;")
                      .arg(shown.name()));
    QToolButton::nextCheckState();
}

} // namespace ui::widget
