#pragma once

#include "ui/widget/Widget.h"

namespace ui::widget {

class EditTextWidget;

// Several lines of plain text ("textEdit"). Stored texts mark line breaks with the two
// characters backslash and n.
class TextWidget : public Widget
{
    Q_OBJECT

public:
    // Live: every change is reported, not only leaving the field.
    explicit TextWidget(QWidget* parent = nullptr, bool live = false);
    ~TextWidget() override;

    // Each part between backslash-n sequences becomes a paragraph.
    void setText(const QString& text);
    // Paragraphs joined by real line breaks.
    QString text() const;
    EditTextWidget* textEdit() const { return m_edit; }

signals:
    void textChanged();

private:
    EditTextWidget* m_edit;
};

} // namespace ui::widget
