#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class RemovableComboBox;
}

namespace ui::widget {

// A combo box with a small remove button; the owner decides what removing means.
class RemovableComboBox : public QWidget
{
    Q_OBJECT

public:
    explicit RemovableComboBox(QWidget* parent = nullptr);
    ~RemovableComboBox() override;

    void addItems(const QStringList& texts);
    int currentIndex() const;
    QString currentText() const;
    void setCurrentText(const QString& text);
    // The button as an icon only, square with the combo box's height as its side.
    void updateRemoveIcon();

signals:
    void currentTextChanged(const QString& text);
    void removeButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<::Ui::RemovableComboBox> ui;
};

} // namespace ui::widget
