#pragma once

#include "ui/widget/Widget.h"

class QFrame;
class QLineEdit;
class QToolButton;

namespace ui::widget {

// A line of clauses with an editor panel behind its "..." button that composes the line from a
// few controls and reads it back into them. Opening the panel sets the controls from the line
// with their signals blocked, and rewrites the line once, only when that changed a control: a
// line the controls already match stays exactly as typed.
class ClauseLineWidget : public Widget
{
    Q_OBJECT

public:
    ~ClauseLineWidget() override;

    void setText(const QString& text);
    QString text() const;
    QLineEdit* lineEdit() const { return m_line; }
    bool isEditorShown() const;

signals:
    void textChanged(const QString& text);

public slots:
    // The line from the controls as they stand.
    void updateLineEdit();
    void toggleEditor();

protected:
    explicit ClauseLineWidget(QWidget* parent);

    // Called once the subclass's form is set up; the panel starts hidden.
    void attachForm(QLineEdit* line, QFrame* editor, QToolButton* button,
                    const QList<QWidget*>& controls);
    virtual QString composedText() const = 0;
    // Sets the controls from the text; answers whether any of them changed.
    virtual bool fillControls(const QString& text) = 0;

private:
    QLineEdit* m_line = nullptr;
    QFrame* m_editor = nullptr;
};

} // namespace ui::widget
