#include "ui/widget/BoolWidget.h"

#include <QCheckBox>

namespace ui::widget {

BoolWidget::BoolWidget(QWidget* parent)
    : Widget(parent)
    , m_check(new QCheckBox(this))
{
    m_check->setObjectName(QStringLiteral("boolCheck"));
    setUpEditorRow(m_check, QSize(40, 5));
    // A check box has no menu of its own: a right click goes on to this widget anyway.
    m_check->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_check->setFocusPolicy(Qt::NoFocus);
    connect(m_check, &QCheckBox::toggled, this, &BoolWidget::valueChanged);
}

BoolWidget::~BoolWidget() = default;

bool BoolWidget::isChecked() const
{
    return m_check->isChecked();
}

void BoolWidget::setChecked(bool value)
{
    m_check->setChecked(value);
}

void BoolWidget::setText(const QString& text)
{
    m_check->setText(text);
}

void BoolWidget::setBoolMap(const QString& trueText, const QString& falseText)
{
    m_trueText = trueText;
    m_falseText = falseText;
}

void BoolWidget::setUseBoolMap(bool use)
{
    m_useBoolMap = use;
}

QVariant BoolWidget::value() const
{
    if (!m_useBoolMap)
        return isChecked();
    return isChecked() ? m_trueText : m_falseText;
}

} // namespace ui::widget
