#pragma once

#include <QDialog>

class QProgressBar;
class QTextBrowser;

namespace ui::dialog {

// Progress of a long operation that keeps the GUI thread busy: a bar and a running text.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget* parent = nullptr);
    ~ProgressDialog() override;

    QProgressBar* progressBar() const { return m_progressBar; }
    QTextBrowser* textBrowser() const { return m_textBrowser; }

public slots:
    // fraction runs from 0 to 1; the text is appended as a paragraph. Repaints before returning.
    void updateProgress(float fraction, const QString& text);

private:
    QProgressBar* m_progressBar = nullptr;
    QTextBrowser* m_textBrowser = nullptr;
};

} // namespace ui::dialog
