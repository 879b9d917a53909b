/*
 * Declares a form editor for an int whose value and limits live in the spin box alone.
 */
#pragma once

#include "ui/widget/Widget.h"

class QSpinBox;

namespace ui::widget {

// An integer in a spin box ("intSpin").
class IntWidget : public Widget
{
    Q_OBJECT

public:
    explicit IntWidget(QWidget* parent = nullptr);
    ~IntWidget() override;

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    int value() const;
    QSpinBox* spinBox() const { return m_spin; }

signals:
    // Also emitted when setValue() changes the number, not just on user edits.
    void valueChanged(int value);

public slots:
    void setValue(int value);

private:
    QSpinBox* m_spin;
};

} // namespace ui::widget
