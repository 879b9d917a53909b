/*
 * Declares a form editor for a double that keeps no copy of the number: reads and writes go to the
 * spin box.
 */
#pragma once

#include "ui/widget/Widget.h"

class QDoubleSpinBox;

namespace ui::widget {

// A floating-point number in a spin box ("floatSpin").
class FloatWidget : public Widget
{
    Q_OBJECT

public:
    explicit FloatWidget(QWidget* parent = nullptr);
    ~FloatWidget() override;

    void setDecimals(int decimals);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setRange(double minimum, double maximum);
    double value() const;
    QDoubleSpinBox* spinBox() const { return m_spin; }

signals:
    // Emitted for edits by the user and for setValue() alike, but only when the number really
    // changes.
    void valueChanged(double value);

public slots:
    void setValue(double value);

private:
    QDoubleSpinBox* m_spin;
};

} // namespace ui::widget
