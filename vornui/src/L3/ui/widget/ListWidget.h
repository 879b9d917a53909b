#pragma once

#include "ui/widget/Widget.h"

#include <QStringList>

class QFrame;
class QListWidget;
class QToolButton;

namespace ui::widget {

// A list of texts in which the user selects one or several ("listWidget"). The editable form
// shows "+" and "-" under the list and lets the user type new texts; a text left blank goes.
class ListWidget : public Widget
{
    Q_OBJECT

public:
    explicit ListWidget(QWidget* parent = nullptr, bool editable = false);
    ~ListWidget() override;

    // Blank texts are left out.
    void setItems(const QStringList& items);
    // Every text, in list order.
    QStringList items() const;
    int count() const;
    QListWidget* listWidget() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    bool isEditable() const { return m_editable; }

    bool isMultiSelect() const;
    void setMultiSelect(bool multiSelect);
    // In the order the list reports its selected items.
    QStringList selectedTexts() const;
    // Selects exactly the items whose text is given (case-sensitive); answers the item count.
    int setSelection(const QStringList& texts);

    void removeBlankItems();
    // A new empty item with its editor open.
    void addItem();
    void removeSelectedItems();

signals:
    void selectionChanged(const QStringList& selection);
    void valueChanged();

private:
    QListWidget* m_list;
    QFrame* m_buttonFrame;
    QToolButton* m_add;
    QToolButton* m_remove;
    bool m_editable;
};

} // namespace ui::widget
