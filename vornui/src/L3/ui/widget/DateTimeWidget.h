#pragma once

#include "ui/widget/Widget.h"

#include <QDateTime>

class QDateTimeEdit;

namespace ui::widget {

// A date and time ("dateTime"), five minutes ahead of the moment it was made until set.
class DateTimeWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int START_AHEAD_SECONDS = 300;

    explicit DateTimeWidget(QWidget* parent = nullptr);
    ~DateTimeWidget() override;

    QDateTime dateTime() const;
    void setDateTime(const QDateTime& dateTime);
    QDateTimeEdit* dateTimeEdit() const { return m_edit; }

signals:
    void dateTimeChanged(const QDateTime& dateTime);

private:
    QDateTimeEdit* m_edit;
};

} // namespace ui::widget
