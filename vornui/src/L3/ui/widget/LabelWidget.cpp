/*
 * Shows a fixed text in a layout without margins, as a form row with nothing to edit.
 */
#include "ui/widget/LabelWidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui::widget {

LabelWidget::LabelWidget(const QString& text, QWidget* parent)
    : Widget(parent)
    , m_label(new QLabel(text, this))
{
    // Plain text keeps Qt from detecting markup: "<b>x</b>" is shown with its tags.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
}

LabelWidget::~LabelWidget() = default;

QString LabelWidget::text() const
{
    return m_label->text();
}

} // namespace ui::widget
