/*
 * Lets the user type or browse for a path and reports edits through one signal, whichever editor
 * is in use. A line edit and an editable combo box exist side by side; the mode flag decides which
 * is visible and which one path() reads. Text set by code passes through normalised(), so both
 * editors show paths in the form given by the separator and build-path flags. The browse button
 * reads the bound argument's definition, turns it into a dialog request and hands the chosen path
 * to setPath().
 */
#include "ui/widget/FileSystemBrowseWidget.h"

#include "ui/util/ModalDialogs.h"

#include "plugin/Argument.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace ui::widget {

namespace {

// These values are compared with the definition's "opttype"; any other kind ends up as a directory
// dialog.
const QString FILE_SAVE = QStringLiteral("file_save");
const QString FILE_OPEN = QStringLiteral("file_open");
// On Linux "*.*" would hide every file without a dot.
const QString ALL_FILES_FILTER = QStringLiteral("All Files (*)");

} // namespace

FileSystemBrowseWidget::FileSystemBrowseWidget(QWidget* parent)
    : Widget(parent)
    , m_combo(new QComboBox(this))
    , m_text(new QLineEdit(this))
    , m_browse(new QPushButton(this))
{
    setObjectName(QStringLiteral("FileSystemBrowseWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo->setObjectName(QStringLiteral("pathCombo"));
    m_combo->setEditable(true);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The combo box starts hidden to match m_comboMode, which is false until setComboMode() is
    // called.
    m_combo->hide();
    m_text->setObjectName(QStringLiteral("pathText"));
    m_text->setMinimumWidth(200);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setText(QStringLiteral("Browse..."));
    layout->addWidget(m_combo);
    layout->addWidget(m_text);
    layout->addWidget(m_browse);

    m_browse->setContextMenuPolicy(Qt::NoContextMenu);
    m_text->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_browse, &QPushButton::released, this, &FileSystemBrowseWidget::browseFileSystem);
    // Both editors feed the same signal, hidden or not, so a single setPath() call can emit
    // textChanged twice.
    connect(m_text, &QLineEdit::textChanged, this, &FileSystemBrowseWidget::textChanged);
    connect(m_combo, &QComboBox::currentTextChanged, this, &FileSystemBrowseWidget::textChanged);
}

FileSystemBrowseWidget::~FileSystemBrowseWidget() = default;

// Builds the path afresh from the visible editor on each call, so a flag changed later applies to
// text already entered.
type::Path FileSystemBrowseWidget::path() const
{
    type::Path result(QString(), m_useNativeSeparators);
    result.setBuildPath(m_buildPath);
    result.setPath(m_comboMode ? m_combo->currentText() : m_text->text());
    return result;
}

QString FileSystemBrowseWidget::normalised(const QString& text) const
{
    type::Path result(text, m_useNativeSeparators);
    result.setBuildPath(m_buildPath);
    return result.toString(0);
}

// Switches the visible editor only; text is not carried over from one to the other.
void FileSystemBrowseWidget::setComboMode(bool comboMode)
{
    m_comboMode = comboMode;
    m_combo->setVisible(comboMode);
    m_text->setVisible(!comboMode);
}

void FileSystemBrowseWidget::setButtonText(const QString& text)
{
    m_browse->setText(text);
}

void FileSystemBrowseWidget::setPath(const QString& path)
{
    // Flags set after this call do not change the text already shown, so they belong before it.
    const QString text = normalised(path);
    m_text->setText(text);
    // Items are appended without a check for duplicates, so setting the same path twice lists it
    // twice.
    m_combo->addItem(text);
    m_combo->setCurrentIndex(m_combo->count() - 1);
}

void FileSystemBrowseWidget::setPath(const QStringList& paths)
{
    m_combo->clear();
    for (const QString& path : paths)
        m_combo->addItem(normalised(path));
    // An empty list leaves the combo box without items, and there is no index to select.
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
}

// Chooses the dialog from the argument's definition, then opens it at the current path. Without a
// bound argument the button does nothing.
void FileSystemBrowseWidget::browseFileSystem()
{
    const std::shared_ptr<plugin::Argument> bound = argument();
    if (!bound)
        return;
    QString kind = m_fileMode ? FILE_OPEN : QStringLiteral("directory");
    QString title;
    QString filter = ALL_FILES_FILTER;
    QString start = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QVariantMap definition = bound->definition();
    // "opttype" takes precedence over "file_glob": with "opttype" set to "file_save" and a glob of
    // "*.txt", the save dialog still filters by "All Files (*)". The glob is used only when there
    // is no "opttype", and then it also forces an open-file dialog.
    if (definition.contains(QStringLiteral("opttype"))) {
        kind = definition.value(QStringLiteral("opttype")).toString();
    } else if (definition.contains(QStringLiteral("file_glob"))) {
        kind = FILE_OPEN;
        filter = definition.value(QStringLiteral("file_glob")).toString();
    }
    // The caption is taken from the definition here, so it appears on the button from the first
    // click on.
    if (definition.contains(QStringLiteral("label")))
        setButtonText(definition.value(QStringLiteral("label")).toString());
    if (definition.contains(QStringLiteral("window_title")))
        title = definition.value(QStringLiteral("window_title")).toString();
    if (definition.contains(QStringLiteral("start_dir")))
        start = definition.value(QStringLiteral("start_dir")).toString();

    // A path already entered beats "start_dir" and the home directory. An existing directory is
    // used as it stands; a file or a path that does not exist is normalised first.
    const QString current = path().toString(0);
    if (!current.isEmpty())
        start = QFileInfo(current).isDir() ? current : normalised(current);

    util::FileRequest request;
    request.directory = start;
    request.parent = this;
    // Qt's own dialog: the same on every desktop, and never a portal outside the program.
    request.options = QFileDialog::DontUseNativeDialog;
    if (kind == FILE_SAVE) {
        request.kind = util::FileRequest::Kind::SaveFile;
        request.caption = title.isEmpty() ? QStringLiteral("Save File") : title;
        request.filter = filter;
    } else if (kind == FILE_OPEN) {
        request.kind = util::FileRequest::Kind::OpenFile;
        request.caption = title.isEmpty() ? QStringLiteral("Select File") : title;
        request.filter = filter;
    } else {
        request.kind = util::FileRequest::Kind::Directory;
        request.caption = title.isEmpty() ? QStringLiteral("Select Directory") : title;
        request.options |= QFileDialog::ShowDirsOnly;
    }
    const QString chosen = util::chooseFile(request);
    // An empty answer means nothing was chosen, and both editors keep their text.
    if (chosen.isEmpty())
        return;
    setPath(chosen);
}

} // namespace ui::widget
