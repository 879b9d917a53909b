/*
 * Asks for a domain and a password and registers them for the account the process runs under. The
 * request runs as a farm task, and its outcome is handed back to the GUI thread, where a message
 * is shown and the dialog either closes or waits for another try. m_requesting allows one request
 * at a time, and the OK button follows it and the password field. The password field and the byte
 * buffers made for the request are cleared as soon as they have served.
 */
#include "ui/dialog/SetPasswordDialog.h"

#include "ui/util/FarmTask.h"
#include "ui/util/ModalDialogs.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

#include "VnRequests.h"
#include "VnString.h"
#include "VnUser.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::dialog {

const QString SetPasswordDialog::NOT_REACHED_TEXT =
    QStringLiteral("Could not reach the supervisor. Your Windows password was not set.");

namespace {

// Overwrites the bytes of a copy of the password before it is freed.
void wipe(QByteArray& bytes)
{
    // Needs an array that shares its data with no other: data() detaches a shared one, and only
    // the new copy would be overwritten.
    vnWipeBytes(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

SetPasswordDialog::SetPasswordDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SetPasswordDialog"));
    setWindowTitle(QStringLiteral("Set Windows Password"));
    resize(291, 106);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Domain"), this), 0, 0);
    m_domainEdit = new QLineEdit(this);
    m_domainEdit->setObjectName(QStringLiteral("domainEdit"));
    m_domainEdit->setText(::util::fromVnString(vn_user_domain()));
    grid->addWidget(m_domainEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_passwordEdit, 1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Otherwise Cancel would become the default button on getting the focus; this way Enter stays
    // with OK.
    m_cancelButton->setAutoDefault(false);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    m_passwordEdit->setFocus();
    // The domain is filled in already, so focus given to the dialog goes to the password.
    setFocusProxy(m_passwordEdit);

    connect(m_cancelButton, &QPushButton::released, this, &QDialog::close);
    connect(m_okButton, &QPushButton::released, this, &SetPasswordDialog::setPassword);
    // An empty password is never sent: OK waits until one is typed.
    connect(m_passwordEdit, &QLineEdit::textChanged, this, &SetPasswordDialog::updateOkButton);
    updateOkButton();
}

// Has to be called after each change of m_requesting; changes of the text arrive through the
// signal.
void SetPasswordDialog::updateOkButton()
{
    m_okButton->setEnabled(!m_requesting && !m_passwordEdit->text().isEmpty());
}

// Covers a dialog destroyed without passing through done. Clearing emits textChanged, which still
// finds the buttons, as child widgets are deleted after this body.
SetPasswordDialog::~SetPasswordDialog()
{
    m_passwordEdit->clear();
}

// Accept, reject and closing the window all end here, so a dialog that is kept and shown again
// starts with an empty password.
void SetPasswordDialog::done(int result)
{
    m_passwordEdit->clear();
    QDialog::done(result);
}

void SetPasswordDialog::setPassword()
{
    if (m_requesting || m_passwordEdit->text().isEmpty())
        return;
    m_requesting = true;
    updateOkButton();
    // The account of the process, never USER or USERNAME.
    const QByteArray user = ::util::currentUserName().toUtf8();
    const QByteArray domain = m_domainEdit->text().toUtf8();
    // Shared, so that copies of the task refer to one buffer and a single wipe clears it for all
    // of them.
    auto password = std::make_shared<QByteArray>(m_passwordEdit->text().toUtf8());
    // Destroying the dialog does not stop the request; its outcome is then simply not reported.
    QPointer<SetPasswordDialog> self(this);
    ui::util::runFarmTask([self, user, domain, password] {
        // secret must hold its own bytes, since the buffer it is built from is wiped before the
        // request starts. That leaves one byte copy here for the length of the request, wiped
        // right after it.
        VnString secret(password->constData(), password->size());
        wipe(*password);
        const VnPasswordOutcome outcome =
            vn_register_windows_password(VnString(user.constData(), user.size()),
                                         VnString(domain.constData(), domain.size()), secret);
        secret.wipe();
        ui::util::onGuiThread([self, outcome] {
            if (!self)
                return;
            // Reset before a message opens, so the dialog is ready for another try whichever
            // outcome follows.
            self->m_requesting = false;
            self->m_passwordEdit->clear();
            self->updateOkButton();
            switch (outcome) {
            case VnPasswordOutcome::Accepted:
                ui::util::information(self, QStringLiteral("Set password"),
                                      QStringLiteral("Successfully set your Windows password"));
                // Tested again after the message, because the dialog may have been destroyed while
                // it was open.
                if (self)
                    self->accept();
                return;
            case VnPasswordOutcome::Refused:
                ui::util::warning(self, QStringLiteral("Invalid password"),
                                  QStringLiteral("The domain or password is incorrect"));
                break;
            case VnPasswordOutcome::NotReached:
                ui::util::warning(self, QStringLiteral("Set password"), NOT_REACHED_TEXT);
                break;
            case VnPasswordOutcome::NotEncrypted:
                ui::util::warning(self, QStringLiteral("Set password"),
                                  QStringLiteral("The password could not be encrypted, so it "
                                                 "was not sent."));
                break;
            }
            if (self)
                self->m_passwordEdit->setFocus();
        });
    });
}

} // namespace ui::dialog
