#pragma once

#include "ui/widget/Widget.h"

class QLabel;

namespace ui::widget {

// One fixed text in a form row that has no editor.
class LabelWidget : public Widget
{
    Q_OBJECT

public:
    explicit LabelWidget(const QString& text, QWidget* parent = nullptr);
    ~LabelWidget() override;

    QString text() const;

private:
    QLabel* m_label;
};

} // namespace ui::widget
