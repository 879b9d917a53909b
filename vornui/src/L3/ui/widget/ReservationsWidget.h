/*
 * Turns a reservations text into form controls and back through its two overrides of
 * ClauseLineWidget.
 */
#pragma once

#include "ui/widget/ClauseLineWidget.h"

#include <memory>

namespace Ui {
class ReservationsWidget;
}

namespace ui::widget {

// A job's resource reservations, e.g. "host.processors=4+, host.memory=2048".
class ReservationsWidget : public ClauseLineWidget
{
    Q_OBJECT

public:
    explicit ReservationsWidget(QWidget* parent = nullptr);
    // Defined in the .cpp file, because unique_ptr can delete the form only where its type is
    // complete.
    ~ReservationsWidget() override;

protected:
    QString composedText() const override;
    bool fillControls(const QString& text) override;

private:
    std::unique_ptr<::Ui::ReservationsWidget> m_form;
};

} // namespace ui::widget
