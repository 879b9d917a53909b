/*
 * Turns a VornUIError into a message, a detailed text and a mail draft. The constructor composes
 * m_details once, and both the text field and reportUrl() use it. The title comes from a
 * process-wide callback that setTitleSource() stores, so it should be set before a dialog is
 * built. The log path is read again for each use.
 */
#include "ui/dialog/FatalErrorDialog.h"

#include "config/InternalConfigManager.h"
#include "ui_FatalErrorDialog.h"
#include "util/Constants.h"
#include "util/VornUIError.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ui::dialog::FatalErrorDialog::TitleSource& fatalErrorTitleSource()
{
    // Created on first use, so the callback can be stored at any point of start-up.
    static ui::dialog::FatalErrorDialog::TitleSource source;
    return source;
}

QString fatalErrorTitle()
{
    const auto& source = fatalErrorTitleSource();
    // Calling an empty std::function throws, hence the test.
    return source ? source() : QString();
}

// The front end's log file, offered for dragging and named in the report.
QString fatalErrorLogPath()
{
    return config::InternalConfigManager::internalValue(LOG_PATH_INTERNAL_NAME);
}

} // namespace

namespace ui::dialog {

FatalErrorDialog::FatalErrorDialog(const exception::VornUIError& error, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<::Ui::FatalErrorDialog>())
{
    m_ui->setupUi(this);

    QString message = tr("An error has occurred in VornUI.");
    if (error.isFatal()) {
        message += tr("\n\nVorn will close immediately instead of running in an inconsistent "
                      "state.\n");
        // Replaces the form's own buttons, leaving Abort as the only choice in the button box.
        m_ui->buttonBox->setStandardButtons(QDialogButtonBox::Abort);
    }
    m_ui->messageLabel->setText(message);
    m_ui->logsDragLabel->setText(
        tr("Please drag the log file from the arrow below into an email to %1.")
            .arg(errorReportAddress()));

    m_details = QStringLiteral("VornUI %1 Error:\n    ").arg(fatalErrorTitle()) +
                QString::fromUtf8(error.what());
    if (!error.message().isEmpty())
        m_details += QStringLiteral("\n\nFurther information:\n") + error.message();
    m_ui->errorText->setPlainText(m_details);

    // The zone disables itself when the log file does not exist.
    m_ui->logsDragZone->setFiles({fatalErrorLogPath()});

    connect(m_ui->emailButton, &QPushButton::clicked, this, &FatalErrorDialog::emailNow);
}

// Defined here because destroying m_ui needs the complete Ui class, which the header only
// declares.
FatalErrorDialog::~FatalErrorDialog() = default;

void FatalErrorDialog::setTitleSource(const TitleSource& source)
{
    fatalErrorTitleSource() = source;
}

QString FatalErrorDialog::errorReportAddress()
{
    return QStringLiteral(VORNUI_ERROR_REPORT_ADDRESS);
}

QUrl FatalErrorDialog::reportUrl() const
{
    const QString subject = QStringLiteral("VornUI %1 Error:").arg(fatalErrorTitle());
    // The path is filled into the literal before the join, so a "%1" inside the error text stays
    // as it is.
    const QString body =
        m_details +
        QStringLiteral("\n\n--- Please attach the log file %1\n\n").arg(fatalErrorLogPath());
    // Every character outside the unreserved set is encoded, so an error text can never add
    // fields (recipients, attachments) to the mail.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(errorReportAddress(), "@") +
                               "?subject=" + QUrl::toPercentEncoding(subject) +
                               "&body=" + QUrl::toPercentEncoding(body);
    // The text is already percent-encoded; fromEncoded() keeps the escapes instead of encoding
    // them again.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void FatalErrorDialog::emailNow()
{
    // Without a mail program nothing happens and the dialog stays open.
    QDesktopServices::openUrl(reportUrl());
}

} // namespace ui::dialog
