/*
 * Opens message boxes and file dialogs through showMessage() and chooseFile(), which first look
 * for a replacement answer and open a Qt dialog only when there is none. information(), warning()
 * and question() just fill a MessageRequest and pass it on. ScopedModalAnswers swaps the
 * replacements in and later puts the former ones back, so nested objects must end in reverse
 * order. The answers are shared by the whole program without a lock.
 */
#include "ui/util/ModalDialogs.h"

namespace ui::util {

namespace {

// Built at first use, and empty until a ScopedModalAnswers sets it; an empty function tests as
// false.
MessageAnswer& messageAnswer()
{
    static MessageAnswer answer;
    return answer;
}

FileAnswer& fileAnswer()
{
    static FileAnswer answer;
    return answer;
}

} // namespace

QMessageBox::StandardButton showMessage(const MessageRequest& request)
{
    if (messageAnswer())
        return messageAnswer()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text)
{
    return showMessage(
        {QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton, parent});
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text)
{
    return showMessage(
        {QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton, parent});
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return showMessage({QMessageBox::Question, title, text, buttons, defaultButton, parent});
}

QString chooseFile(const FileRequest& request)
{
    if (fileAnswer())
        return fileAnswer()(request);
    switch (request.kind) {
    case FileRequest::Kind::OpenFile:
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory,
                                            request.filter, nullptr, request.options);
    case FileRequest::Kind::SaveFile:
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory,
                                            request.filter, nullptr, request.options);
    case FileRequest::Kind::Directory:
        return QFileDialog::getExistingDirectory(request.parent, request.caption, request.directory,
                                                 request.options);
    }
    // Reached only with a kind outside the enum; callers see it as cancelled.
    return QString();
}

ScopedModalAnswers::ScopedModalAnswers(MessageAnswer messages, FileAnswer files)
    : m_previousMessages(std::move(messageAnswer()))
    , m_previousFiles(std::move(fileAnswer()))
{
    // Both are assigned even when empty, since a moved-from std::function has no specified state.
    // Leaving out `files` therefore switches off an outer file answer until this object ends.
    messageAnswer() = std::move(messages);
    fileAnswer() = std::move(files);
}

ScopedModalAnswers::~ScopedModalAnswers()
{
    messageAnswer() = std::move(m_previousMessages);
    fileAnswer() = std::move(m_previousFiles);
}

} // namespace ui::util
