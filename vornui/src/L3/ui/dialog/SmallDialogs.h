#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;

namespace ui::dialog {

// Lists the window layouts the current user saved; the caller removes the chosen ones.
class RemoveLayoutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RemoveLayoutDialog(QWidget* parent = nullptr);
    ~RemoveLayoutDialog() override;

    // In the order the list reports its selection.
    QStringList selectedLayouts() const;
    QListWidget* layoutList() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};

// A "Please wait..." box for the length of a scope: shown and painted when built, closed when
// destroyed.
class ScopedMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScopedMessageDialog(const QString& message, QWidget* parent = nullptr);
    ~ScopedMessageDialog() override;

    QLabel* messageText() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};

} // namespace ui::dialog
