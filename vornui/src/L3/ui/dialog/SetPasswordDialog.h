#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ui::dialog {

// Registers the user's Windows password and domain with the farm, which runs jobs on Windows
// workers under the user's account. The password is shown only as password echo, never logged
// or kept: the field is emptied once the farm has answered and when the dialog closes.
class SetPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    static const QString NOT_REACHED_TEXT;

    explicit SetPasswordDialog(QWidget* parent = nullptr);
    ~SetPasswordDialog() override;

    QLineEdit* domainEdit() const { return m_domainEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* okButton() const { return m_okButton; }
    // A request is out; OK waits for its answer.
    bool isRequesting() const { return m_requesting; }

public slots:
    void setPassword();
    void done(int result) override;

private:
    void updateOkButton();

    QLineEdit* m_domainEdit;
    QLineEdit* m_passwordEdit;
    QPushButton* m_cancelButton;
    QPushButton* m_okButton;
    bool m_requesting = false;
};

} // namespace ui::dialog
