/*
 * Shows plain text read-only in a fixed-pitch font, using a document the widget creates itself and
 * hands to the editor. Each new text replaces the old one, picks up the current font and returns
 * the view to the top.
 */
#include "ui/widget/FixedWidthText.h"

#include "config/InternalConfigManager.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ui::widget {

FixedWidthText::FixedWidthText(QWidget* parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
    , m_editor(new QPlainTextEdit(this))
{
    // QPlainTextEdit accepts only a document with this kind of layout, so it must be in place
    // before setDocument().
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    m_editor->setDocument(m_document);
    m_editor->setReadOnly(true);
    m_editor->setCenterOnScroll(true);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
}

FixedWidthText::~FixedWidthText() = default;

void FixedWidthText::setText(const QString& text)
{
    // Painting is held back so that the font and text changes appear as one step.
    m_editor->setUpdatesEnabled(false);
    // Read on every text, so a font change in the preferences reaches the pane with the next one.
    m_document->setDefaultFont(config::InternalConfigManager::fixedFont());
    m_document->setPlainText(text);
    m_editor->setUpdatesEnabled(true);
    m_editor->moveCursor(QTextCursor::Start);
}

void FixedWidthText::clear()
{
    m_editor->clear();
}

} // namespace ui::widget
