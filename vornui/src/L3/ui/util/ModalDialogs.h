#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace ui::util {

// The one way this program opens modal message boxes and file dialogs, so that tests can give
// the answer a person would. Texts are shown as plain text, never as markup.
struct MessageRequest
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

struct FileRequest
{
    enum class Kind { OpenFile, SaveFile, Directory };
    Kind kind = Kind::OpenFile;
    QString caption;
    QString directory;
    QString filter;
    QFileDialog::Options options;
    QWidget* parent = nullptr;
};

// The button pressed.
QMessageBox::StandardButton showMessage(const MessageRequest& request);
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton);
// The chosen path; empty when cancelled.
QString chooseFile(const FileRequest& request);

using MessageAnswer = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
using FileAnswer = std::function<QString(const FileRequest&)>;

// While set, the answer is given instead of opening the dialog. Tests only.
class ScopedModalAnswers
{
public:
    ScopedModalAnswers(MessageAnswer messages, FileAnswer files = {});
    ~ScopedModalAnswers();
    ScopedModalAnswers(const ScopedModalAnswers&) = delete;
    ScopedModalAnswers& operator=(const ScopedModalAnswers&) = delete;

private:
    MessageAnswer m_previousMessages;
    FileAnswer m_previousFiles;
};

} // namespace ui::util
