#pragma once

#include "ui/widget/Widget.h"

#include <QStringList>

class QComboBox;
class QLineEdit;

namespace ui::widget {

// A drop-down list ("comboBox") whose entries show texts and may stand for other values.
class ComboWidget : public Widget
{
    Q_OBJECT

public:
    explicit ComboWidget(QWidget* parent = nullptr);
    ~ComboWidget() override;

    // Values, when given, are padded or cut to the number of items.
    void setItems(const QStringList& items, const QStringList& values = {});
    void clear();
    // Appends to the list shown only; the items and values stay as they are.
    void addItem(const QString& text);
    int count() const;
    // The value of the current entry; a typed text that is no entry is its own value.
    QString currentValue() const;
    // The entry's value; empty for a negative index.
    QString valueAt(int index) const;
    QString currentText() const;
    int currentIndex() const;
    bool isEditable() const;
    void setEditable(bool editable);
    QLineEdit* lineEdit() const;
    void setCurrentIndex(int index);
    void setCurrentText(const QString& text);
    void setInsertAlphabetically();
    QComboBox* comboBox() const { return m_combo; }

signals:
    void currentIndexChanged(int index);
    void currentTextChanged(const QString& text);

private:
    QComboBox* m_combo;
    QStringList m_items;
    QStringList m_values;
};

} // namespace ui::widget
