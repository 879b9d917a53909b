/*
 * Wraps a single QLineEdit, which holds the text; reads, writes and signals pass straight through.
 */
#include "ui/widget/StringWidget.h"

#include <QLineEdit>

namespace ui::widget {

StringWidget::StringWidget(QWidget* parent)
    : Widget(parent)
    , m_edit(new QLineEdit(this))
{
    m_edit->setObjectName(QStringLiteral("lineEdit"));
    setUpEditorRow(m_edit, QSize());
    connect(m_edit, &QLineEdit::textChanged, this, &StringWidget::textChanged);
    connect(m_edit, &QLineEdit::editingFinished, this, &StringWidget::editingFinished);
}

StringWidget::~StringWidget() = default;

// A differing text emits textChanged as typing does, but not editingFinished, which needs Return
// or a loss of focus.
void StringWidget::setText(const QString& text)
{
    m_edit->setText(text);
}

QString StringWidget::text() const
{
    return m_edit->text();
}

} // namespace ui::widget
