/*
 * Wraps an integer spin box as an editor row and passes its value changes on as the widget's own
 * signal.
 */
#include "ui/widget/IntWidget.h"

#include <QSpinBox>

namespace ui::widget {

IntWidget::IntWidget(QWidget* parent)
    : Widget(parent)
    , m_spin(new QSpinBox(this))
{
    m_spin->setObjectName(QStringLiteral("intSpin"));
    setUpEditorRow(m_spin, QSize(40, 20));
    connect(m_spin, qOverload<int>(&QSpinBox::valueChanged), this, &IntWidget::valueChanged);
}

IntWidget::~IntWidget() = default;

void IntWidget::setMinimum(int minimum)
{
    m_spin->setMinimum(minimum);
}

void IntWidget::setMaximum(int maximum)
{
    m_spin->setMaximum(maximum);
}

void IntWidget::setRange(int minimum, int maximum)
{
    m_spin->setRange(minimum, maximum);
}

int IntWidget::value() const
{
    return m_spin->value();
}

// Clamped to the range in force: with Qt's default of 0 to 99, 150 becomes 99, so set the range
// first.
void IntWidget::setValue(int value)
{
    m_spin->setValue(value);
}

} // namespace ui::widget
