/*
 * Turns a requirements expression into form controls and back through its two overrides of
 * ClauseLineWidget.
 */
#pragma once

#include "ui/widget/ClauseLineWidget.h"

#include <memory>

namespace Ui {
class RequirementsWidget;
}

namespace ui::widget {

// A job's worker requirements, e.g. "host.os=linux && host.processors.used=0".
class RequirementsWidget : public ClauseLineWidget
{
    Q_OBJECT

public:
    explicit RequirementsWidget(QWidget* parent = nullptr);
    // Defined in the .cpp file, because unique_ptr can delete the form only where its type is
    // complete.
    ~RequirementsWidget() override;

protected:
    QString composedText() const override;
    bool fillControls(const QString& text) override;

private:
    std::unique_ptr<::Ui::RequirementsWidget> m_form;
};

} // namespace ui::widget
