#pragma once

#include <QTextEdit>

namespace ui::widget {

// A text edit that says when the user leaves it.
class EditTextWidget : public QTextEdit
{
    Q_OBJECT

public:
    explicit EditTextWidget(QWidget* parent = nullptr);
    ~EditTextWidget() override;

signals:
    void finishedEditing();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace ui::widget
