#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class FatalErrorDialog;
}

namespace exception {
class VornUIError;
}

namespace ui::dialog {

// Shows an error that reached the event loop: what happened, the full text, the log file to drag
// into an email, and a pre-filled error report. Whether the program quits afterwards is the
// caller's decision.
class FatalErrorDialog : public QDialog
{
    Q_OBJECT

public:
    // The main-window title that heads the details and the report's subject.
    using TitleSource = std::function<QString()>;

    explicit FatalErrorDialog(const exception::VornUIError& error, QWidget* parent = nullptr);
    ~FatalErrorDialog() override;

    // Set once by the application; without it the title part is empty.
    static void setTitleSource(const TitleSource& source);
    static QString errorReportAddress();

public slots:
    void emailNow();

private:
    // The report as the mail program receives it.
    QUrl reportUrl() const;

    std::unique_ptr<::Ui::FatalErrorDialog> m_ui;
    QString m_details;
};

} // namespace ui::dialog
