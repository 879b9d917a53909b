/*
 * Declares a text widget that keeps no copy of its value: the child line edit is the one place
 * where the text lives.
 */
#pragma once

#include "ui/widget/Widget.h"

class QLineEdit;

namespace ui::widget {

// One line of text ("lineEdit").
class StringWidget : public Widget
{
    Q_OBJECT

public:
    explicit StringWidget(QWidget* parent = nullptr);
    ~StringWidget() override;

    void setText(const QString& text);
    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }

signals:
    void textChanged(const QString& text);
    void editingFinished();

private:
    QLineEdit* m_edit;
};

} // namespace ui::widget
