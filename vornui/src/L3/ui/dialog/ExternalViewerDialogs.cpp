/*
 * One dialog edits a single viewer's name, executable and arguments; the other keeps a table of
 * viewers and opens the first to add or change one. The table is a view of m_viewers: refreshTable
 * draws one row per entry, with the enabled state in a check box and the name in a label. A click
 * on a box changes only the box. takeCheckStates therefore has to copy the boxes back before
 * m_viewers gains or loses an entry and before refreshTable throws the boxes away. The caller
 * fetches the result through viewers.
 */
#include "ui/dialog/ExternalViewerDialogs.h"

#include "ui/util/ModalDialogs.h"
#include "ui/widget/AddRemoveButtons.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::dialog {

namespace {

// Where the executable chooser opens when the field is empty or its folder does not exist.
const QString PROGRAMS_FOLDER = QStringLiteral("/usr/bin");
constexpr int VIEWER_BUTTON_SIZE = 24;

// Close has the reject role, so the viewer list, which has that button alone, ends with the result
// Rejected. Its caller cannot tell from the result whether anything was changed.
QDialogButtonBox* closingButtons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons)
{
    auto* box = new QDialogButtonBox(buttons, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

AddExternalViewerDialog::AddExternalViewerDialog(QWidget* parent)
    : QDialog(parent)
{
    buildForm();
}

// The fields exist only after buildForm, so they are filled after it. setText does not emit
// editingFinished, so a given executable keeps its backslashes until the user finishes an edit in
// that field.
AddExternalViewerDialog::AddExternalViewerDialog(const QString& name, const QString& executable,
                                                 const QString& arguments, QWidget* parent)
    : QDialog(parent)
{
    buildForm();
    m_nameEdit->setText(name);
    m_executableEdit->setText(executable);
    m_commandLineText->setPlainText(arguments);
}

AddExternalViewerDialog::~AddExternalViewerDialog() = default;

const QStringList& AddExternalViewerDialog::frameKeyNames()
{
    static const QStringList names{QStringLiteral("FRAME_PATH"),
                                   QStringLiteral("FRAME_FILEPATH"),
                                   QStringLiteral("FRAME_HASHED_FILEPATH"),
                                   QStringLiteral("FRAME_PADDED_HASH_FILEPATH"),
                                   QStringLiteral("FRAME_FILENAME"),
                                   QStringLiteral("FRAME_BASENAME"),
                                   QStringLiteral("FRAME_EXTENSION"),
                                   QStringLiteral("FRAME_START"),
                                   QStringLiteral("FRAME_END")};
    return names;
}

void AddExternalViewerDialog::buildForm()
{
    setObjectName(QStringLiteral("AddExternalViewerDialog"));
    setWindowTitle(QStringLiteral("External Viewer"));
    resize(556, 184);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));

    const auto label = [this](const char* name, const QString& text) {
        auto* shown = new QLabel(text, this);
        shown->setObjectName(QString::fromLatin1(name));
        return shown;
    };
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    grid->addWidget(label("nameLabel", QStringLiteral("Name")), 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);

    auto* executableRow = new QHBoxLayout;
    executableRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    executableRow->setSpacing(0);
    m_executableEdit = new QLineEdit(this);
    m_executableEdit->setObjectName(QStringLiteral("executableEdit"));
    m_browseButton = new QPushButton(QStringLiteral("Browse"), this);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    executableRow->addWidget(m_executableEdit);
    executableRow->addWidget(m_browseButton);
    grid->addWidget(label("executableLabel", QStringLiteral("Executable")), 1, 0);
    grid->addLayout(executableRow, 1, 1);

    auto* argumentsRow = new QHBoxLayout;
    argumentsRow->setObjectName(QStringLiteral("horizontalLayout"));
    argumentsRow->setSpacing(0);
    m_commandLineText = new QPlainTextEdit(this);
    m_commandLineText->setObjectName(QStringLiteral("commandLineText"));
    auto* variableColumn = new QVBoxLayout;
    variableColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    variableColumn->setSpacing(0);
    m_addVariableButton = new QToolButton(this);
    m_addVariableButton->setObjectName(QStringLiteral("addVariableButton"));
    m_addVariableButton->setText(QStringLiteral("+"));
    variableColumn->addWidget(m_addVariableButton);
    // Takes the free height, which keeps the + button at the top of the arguments.
    variableColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    argumentsRow->addWidget(m_commandLineText);
    argumentsRow->addLayout(variableColumn);
    grid->addWidget(label("argumentsLabel", QStringLiteral("Arguments")), 2, 0,
                    Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(argumentsRow, 2, 1);

    layout->addLayout(grid);
    layout->addWidget(closingButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    // The chain runs name, executable, arguments, Browse, +. In the order the widgets were made,
    // Browse would come before the arguments.
    setTabOrder(m_nameEdit, m_executableEdit);
    setTabOrder(m_executableEdit, m_commandLineText);
    setTabOrder(m_commandLineText, m_browseButton);
    setTabOrder(m_browseButton, m_addVariableButton);

    m_variableMenu = new QMenu(this);
    for (const QString& key : frameKeyNames()) {
        QAction* action = m_variableMenu->addAction(key);
        connect(action, &QAction::triggered, this, [this, key] { insertVariable(key); });
    }
    connect(m_addVariableButton, &QToolButton::released, this, [this] {
        // Opens at the button's top edge, 2 px past its right side: a button 24 px wide puts the
        // menu at x = 26 in the button's coordinates, which mapToGlobal turns into a screen
        // position. popup returns at once; the chosen action calls insertVariable later.
        m_variableMenu->popup(
            m_addVariableButton->mapToGlobal(QPoint(m_addVariableButton->width() + 2, 0)));
    });
    connect(m_browseButton, &QPushButton::released, this,
            &AddExternalViewerDialog::browseForExecutable);
    connect(m_executableEdit, &QLineEdit::editingFinished, this, [this] {
        // Backslashes become slashes when editing ends, so tools\bin\play turns into
        // tools/bin/play. The blocker keeps the rewrite from being signalled as another text
        // change.
        const QSignalBlocker blocker(m_executableEdit);
        m_executableEdit->setText(
            m_executableEdit->text().replace(QLatin1Char('\\'), QLatin1Char('/')));
    });
}

// Like executable and arguments, hands out the text as it stands, without trimming; an empty field
// gives an empty string.
QString AddExternalViewerDialog::name() const
{
    return m_nameEdit->text();
}

QString AddExternalViewerDialog::executable() const
{
    return m_executableEdit->text();
}

QString AddExternalViewerDialog::arguments() const
{
    return m_commandLineText->toPlainText();
}

// The key goes in at the cursor in braces, so FRAME_START becomes {FRAME_START}, and replaces
// selected text if there is any. The focus then returns to the arguments, so the user can type on.
void AddExternalViewerDialog::insertVariable(const QString& key)
{
    m_commandLineText->insertPlainText(QStringLiteral("{%1}").arg(key));
    m_commandLineText->setFocus();
}

void AddExternalViewerDialog::browseForExecutable()
{
    // The folder of the current program, else where programs live.
    const QFileInfo current(m_executableEdit->text());
    ui::util::FileRequest request;
    request.kind = ui::util::FileRequest::Kind::OpenFile;
    request.caption = QStringLiteral("Choose executable");
    // With /opt/tools/viewer in the field the chooser opens in /opt/tools, if that folder exists.
    // A bare name such as viewer counts as a relative path, so its folder is the program's working
    // directory.
    request.directory = !m_executableEdit->text().isEmpty() && current.absoluteDir().exists()
                            ? current.absolutePath()
                            : PROGRAMS_FOLDER;
    request.filter = QStringLiteral("Executables (*)");
    request.parent = this;
    const QString chosen = ui::util::chooseFile(request);
    // isFile is asked as well as isExecutable, because a folder can carry the execute permission
    // too. An empty or refused choice leaves the field unchanged.
    const QFileInfo file(chosen);
    // Only a file the user may run.
    if (chosen.isEmpty() || !file.isFile() || !file.isExecutable())
        return;
    m_executableEdit->setText(chosen);
}

// Works on its own copy of the viewers, so the caller's map stays as it was until the caller takes
// the result.
ConfigureExternalViewersDialog::ConfigureExternalViewersDialog(const ExternalViewers& viewers,
                                                               QWidget* parent)
    : QDialog(parent)
    , m_viewers(viewers)
{
    setObjectName(QStringLiteral("ConfigureExternalViewersDialog"));
    setWindowTitle(QStringLiteral("External Viewers"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(6, 6, 6, 6);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("externalViewersTable"));
    // Cells are not edited in place; a double click opens the viewer's own dialog through
    // editViewer. Whole rows are selected because removeSelectedViewers asks for selected rows.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setDropIndicatorShown(false);
    m_table->setDragDropOverwriteMode(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->horizontalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    layout->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(0);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addExternalViewButton"));
    add->setText(QStringLiteral("+"));
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeExternalViewerButton"));
    remove->setText(QStringLiteral("-"));
    // The icons of the program's other add and remove buttons.
    widget::tintAddRemoveButtons(add, remove, this, VIEWER_BUTTON_SIZE);
    add->setToolTip(QStringLiteral("Add a viewer"));
    remove->setToolTip(QStringLiteral("Remove the selected viewers"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);
    layout->addWidget(closingButtons(this, QDialogButtonBox::Close));

    connect(add, &QToolButton::released, this, &ConfigureExternalViewersDialog::addViewer);
    connect(remove, &QToolButton::released, this,
            &ConfigureExternalViewersDialog::removeSelectedViewers);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { editViewer(row); });
    refreshTable();
}

ConfigureExternalViewersDialog::~ConfigureExternalViewersDialog() = default;

// Rebuilds the rows from m_viewers; dropping the old ones discards their check boxes with any
// state not yet taken. Row n shows the nth entry of the map, a match takeCheckStates relies on.
void ConfigureExternalViewersDialog::refreshTable()
{
    m_table->clearContents();
    m_table->setRowCount(0);
    m_table->setColumnCount(2);
    for (const ExternalViewer& viewer : std::as_const(m_viewers)) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto* check = new QCheckBox(m_table);
        check->setChecked(viewer.isEnabled());
        m_table->setCellWidget(row, 0, check);
        m_table->setCellWidget(row, 1, new QLabel(viewer.name(), m_table));
    }
    m_table->resizeColumnsToContents();
}

// Pairs row n with the nth key, so table and map have to agree: with the keys A and B, the box in
// row 1 sets B. When the counts differ the pairing is void and nothing is copied. The names are
// the map's own keys, so the [] access adds no entry.
void ConfigureExternalViewersDialog::takeCheckStates()
{
    const QStringList names = m_viewers.keys();
    if (m_table->rowCount() != names.size())
        return;
    for (int row = 0; row < names.size(); ++row) {
        if (const auto* check = qobject_cast<QCheckBox*>(m_table->cellWidget(row, 0)))
            m_viewers[names.at(row)].setEnabled(check->isChecked());
    }
}

// Not const, because it first copies the boxes into m_viewers.
ExternalViewers ConfigureExternalViewersDialog::viewers()
{
    takeCheckStates();
    return m_viewers;
}

void ConfigureExternalViewersDialog::addViewer()
{
    AddExternalViewerDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Has to precede the insert: with two rows and three keys the counts would differ,
    // takeCheckStates would copy nothing and refreshTable would undo the user's clicks. The new
    // viewer starts enabled and replaces one that has the same name.
    takeCheckStates();
    m_viewers.insert(dialog.name(),
                     ExternalViewer(dialog.name(), dialog.executable(), dialog.arguments(), true));
    refreshTable();
}

void ConfigureExternalViewersDialog::removeSelectedViewers()
{
    // Taken while table and map still have the same size, so the viewers that stay keep their
    // clicked state.
    takeCheckStates();
    QStringList names;
    // selectedRows gives indexes in column 0; the name is in the label of column 1 in the same
    // row.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        if (const auto* label = qobject_cast<QLabel*>(m_table->cellWidget(index.row(), 1)))
            names.append(label->text());
    }
    for (const QString& name : std::as_const(names))
        m_viewers.remove(name);
    refreshTable();
}

void ConfigureExternalViewersDialog::editViewer(int row)
{
    if (row < 0 || row >= m_viewers.size())
        return;
    const auto* label = qobject_cast<QLabel*>(m_table->cellWidget(row, 1));
    if (!label || !m_viewers.contains(label->text()))
        return;
    // Comes before old is copied, so old carries the state the box shows now, which the insert
    // below hands on.
    takeCheckStates();
    const ExternalViewer old = m_viewers.value(label->text());
    AddExternalViewerDialog dialog(old.name(), old.executable(), old.arguments(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The old name goes first, so renaming A to B leaves only B. old is a copy and outlives the
    // removal.
    m_viewers.remove(old.name());
    // The edit keeps the viewer's enabled state.
    m_viewers.insert(dialog.name(), ExternalViewer(dialog.name(), dialog.executable(),
                                                   dialog.arguments(), old.isEnabled()));
    refreshTable();
}

} // namespace ui::dialog
