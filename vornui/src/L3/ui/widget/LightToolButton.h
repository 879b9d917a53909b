#pragma once

#include <QToolButton>

namespace ui::widget {

// The checkable toggle of a list dock's status filter. A click restyles it from the theme's
// background: turned on it lights up, turned off it takes the background again.
class LightToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit LightToolButton(QWidget* parent = nullptr);
    ~LightToolButton() override;

protected:
    void nextCheckState() override;
};

} // namespace ui::widget
