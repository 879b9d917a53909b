/*
 * Shows a percentage bar above a growing text and runs the event loop on each update, so a caller
 * that occupies the GUI thread still gets its window repainted.
 */
#include "ui/dialog/ProgressDialog.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace ui::dialog {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent)
    , m_progressBar(new QProgressBar(this))
    , m_textBrowser(new QTextBrowser(this))
{
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_textBrowser);
    resize(480, 320);
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::updateProgress(float fraction, const QString& text)
{
    // Cuts the fraction down to a whole percent: 0.999 shows 99, and 100 appears only at 1.
    m_progressBar->setValue(static_cast<int>(fraction * 100.0f));
    // Appended as plain text: the lines may carry farm texts such as job names.
    QTextCursor cursor(m_textBrowser->document());
    cursor.movePosition(QTextCursor::End);
    // The first text uses the empty document's own block, which avoids a blank line at the top.
    if (!m_textBrowser->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    QCoreApplication::processEvents();
}

} // namespace ui::dialog
