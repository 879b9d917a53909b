/*
 * Keeps a text line and a panel of controls as two views of one value and swaps them at the press
 * of a button. The line holds the value: text() and the change signal come from it, and the panel
 * is filled from it on opening. attachForm has to run before the other calls, which use the line
 * and the panel without a null check.
 */
#include "ui/widget/ClauseLineWidget.h"

#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <vector>

namespace ui::widget {

ClauseLineWidget::ClauseLineWidget(QWidget* parent)
    : Widget(parent)
{
}

ClauseLineWidget::~ClauseLineWidget() = default;

void ClauseLineWidget::attachForm(QLineEdit* line, QFrame* editor, QToolButton* button,
                                  const QList<QWidget*>& controls)
{
    m_line = line;
    m_editor = editor;
    m_editor->hide();
    for (QWidget* inner : QList<QWidget*>{line, editor} + controls)
        inner->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_line, &QLineEdit::textChanged, this, &ClauseLineWidget::textChanged);
    connect(button, &QToolButton::released, this, &ClauseLineWidget::toggleEditor);
}

void ClauseLineWidget::setText(const QString& text)
{
    m_line->setText(text);
}

QString ClauseLineWidget::text() const
{
    return m_line->text();
}

bool ClauseLineWidget::isEditorShown() const
{
    // isHidden reads the panel's own flag, so the answer holds even while the window around it is
    // not on screen.
    return !m_editor->isHidden();
}

void ClauseLineWidget::updateLineEdit()
{
    m_line->setText(composedText());
}

void ClauseLineWidget::toggleEditor()
{
    if (isEditorShown()) {
        m_editor->hide();
        m_line->show();
        return;
    }
    bool changed = false;
    {
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QWidget* control : m_editor->findChildren<QWidget*>())
            blockers.push_back(std::make_unique<QSignalBlocker>(control));
        changed = fillControls(m_line->text());
    }
    // Comes after the blockers' scope, once the controls have settled, so the line is composed in
    // a single step.
    if (changed)
        updateLineEdit();
    m_editor->show();
    m_line->hide();
}

} // namespace ui::widget
