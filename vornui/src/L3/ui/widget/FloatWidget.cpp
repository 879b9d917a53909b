/*
 * Wraps a double spin box as an editor row and forwards its value changes as the widget's own
 * signal. Limits, precision and value are held by the spin box alone.
 */
#include "ui/widget/FloatWidget.h"

#include <QDoubleSpinBox>

namespace ui::widget {

FloatWidget::FloatWidget(QWidget* parent)
    : Widget(parent)
    , m_spin(new QDoubleSpinBox(this))
{
    m_spin->setObjectName(QStringLiteral("floatSpin"));
    setUpEditorRow(m_spin, QSize(40, 20));
    connect(m_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FloatWidget::valueChanged);
}

FloatWidget::~FloatWidget() = default;

// The spin box rounds its limits and value to this precision, so set it before them.
void FloatWidget::setDecimals(int decimals)
{
    m_spin->setDecimals(decimals);
}

void FloatWidget::setMinimum(double minimum)
{
    m_spin->setMinimum(minimum);
}

void FloatWidget::setMaximum(double maximum)
{
    m_spin->setMaximum(maximum);
}

void FloatWidget::setRange(double minimum, double maximum)
{
    m_spin->setRange(minimum, maximum);
}

double FloatWidget::value() const
{
    return m_spin->value();
}

// A value outside the range is clamped: with Qt's default range of 0 to 99.99, 150 becomes 99.99.
void FloatWidget::setValue(double value)
{
    m_spin->setValue(value);
}

} // namespace ui::widget
