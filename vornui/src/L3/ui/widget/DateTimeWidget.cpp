/*
 * Wraps one QDateTimeEdit that starts ahead of the clock and passes its value and change signal
 * straight through.
 */
#include "ui/widget/DateTimeWidget.h"

#include <QDateTimeEdit>

namespace ui::widget {

DateTimeWidget::DateTimeWidget(QWidget* parent)
    : Widget(parent)
    , m_edit(new QDateTimeEdit(this))
{
    m_edit->setObjectName(QStringLiteral("dateTime"));
    setUpEditorRow(m_edit, QSize());
    resize(400, 25);
    m_edit->setDateTime(QDateTime::currentDateTime().addSecs(START_AHEAD_SECONDS));
    // Connected after the starting value is set, so that first change is not passed on.
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, &DateTimeWidget::dateTimeChanged);
}

DateTimeWidget::~DateTimeWidget() = default;

QDateTime DateTimeWidget::dateTime() const
{
    return m_edit->dateTime();
}

void DateTimeWidget::setDateTime(const QDateTime& dateTime)
{
    m_edit->setDateTime(dateTime);
}

} // namespace ui::widget
