#include "ui/widget/EditTextWidget.h"

namespace ui::widget {

EditTextWidget::EditTextWidget(QWidget* parent)
    : QTextEdit(parent)
{
}

EditTextWidget::~EditTextWidget() = default;

void EditTextWidget::focusOutEvent(QFocusEvent* event)
{
    // The base stops the cursor blinking in a field the user left.
    QTextEdit::focusOutEvent(event);
    emit finishedEditing();
}

} // namespace ui::widget
