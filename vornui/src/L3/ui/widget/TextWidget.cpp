/*
 * Turns a stored text into paragraphs of a plain-text editor and reads them back joined by real
 * line breaks, so text() does not return the backslash-n marks that setText() was given.
 */
#include "ui/widget/TextWidget.h"

#include "ui/widget/EditTextWidget.h"

#include <QTextCursor>
#include <QTextDocument>

namespace ui::widget {

TextWidget::TextWidget(QWidget* parent, bool live)
    : Widget(parent)
    , m_edit(new EditTextWidget(this))
{
    m_edit->setObjectName(QStringLiteral("textEdit"));
    m_edit->setAcceptRichText(false);
    setUpEditorRow(m_edit, QSize());
    connect(m_edit, &EditTextWidget::finishedEditing, this, &TextWidget::textChanged);
    if (live)
        connect(m_edit, &QTextEdit::textChanged, this, &TextWidget::textChanged);
}

TextWidget::~TextWidget() = default;

void TextWidget::setText(const QString& text)
{
    m_edit->clear();
    // Inserted as plain text: a part that looks like markup is shown as typed.
    QTextCursor cursor(m_edit->document());
    // Empty parts are kept, so two marks in a row leave a blank line; an empty text still gives
    // one empty part.
    const QStringList parts = text.split(QStringLiteral("\\n"), Qt::KeepEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(parts[i]);
    }
}

QString TextWidget::text() const
{
    return m_edit->toPlainText();
}

} // namespace ui::widget
