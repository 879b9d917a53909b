/*
 * Edits named Python level functions beside a list of presets, with the list widgets themselves as
 * the model. A level function row keeps its name as the item text and its code under Qt::UserRole.
 * Making a row current loads its code into the editor, and typing there writes the code back to
 * the current row. Code that clears the editor therefore has to silence it first, or the emptied
 * text is stored in that row. The result is read from the rows by levelFunctions, so the dialog
 * must still exist when the caller asks.
 */
#include "ui/dialog/ConfigureCustomTreeLevelsDialog.h"

#include "image/IconTint.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/PythonHighlightRules.h"
#include "preference/PreferenceManager.h"
#include "supervisor/record/ListTable.h"
#include "ui/util/PlainMessageBox.h"
#include "ui/widget/CodeEditor.h"
#include "util/PythonModules.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::dialog {

namespace {

const QString NEW_LEVEL_FUNCTION = QStringLiteral("New level function");

// The starting script of a new level function; kinds other than these two get an empty string.
// Both scripts put their result in level_name. In the job template, a job completed 3 days ago has
// its date plus 7 days still 4 days ahead, so it falls under 'Done in the past week'; one
// completed 10 days ago falls under 'Done'.
QString templateCode(const QString& kind)
{
    if (kind == type::list::kJobKindName)
        return QStringLiteral("if job.status() in ['complete', 'failed', 'killed']:\n"
                              "    if job.timeComplete().addDays(7) > "
                              "PythonQt.QtCore.QDateTime.currentDateTime():\n"
                              "        level_name = 'Done in the past week'\n"
                              "    else:\n"
                              "        level_name = 'Done'\n"
                              "else:\n"
                              "    level_name = 'Not done'\n");
    if (kind == type::list::kWorkerKindName)
        return QStringLiteral("if worker.state() in ['running']:\n"
                              "    level_name = 'doing'\n"
                              "else:\n"
                              "    level_name = 'done'\n");
    return QString();
}

QToolButton* iconButton(const QString& name, const QString& text, const QString& icon,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // With an icon-only style Qt draws the text only while the button has no icon.
    button->setText(text);
    button->setMinimumSize(28, 28);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QColor colour = parent->palette().color(QPalette::WindowText);
    image::setButtonIcon(button, icon, QSize(18, 18), QSize(10, 10), colour, colour);
    return button;
}

// The leading stretch pushes the buttons to the right. The row has no parent until the caller
// passes it to addLayout, which takes ownership.
QHBoxLayout* buttonRow(const QList<QToolButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch();
    for (QToolButton* button : buttons)
        row->addWidget(button);
    return row;
}

QStringList selectedTexts(const QListWidget* list)
{
    QStringList names;
    for (const QListWidgetItem* item : list->selectedItems())
        names.append(item->text());
    return names;
}

} // namespace

// Builds both tabs, then fills the lists and connects last, so the slots are not called while the
// widgets they use are still being made. The kind is kept for two uses: choosing the template of a
// new level function and saying which presets to remove.
ConfigureCustomTreeLevelsDialog::ConfigureCustomTreeLevelsDialog(
    const QStringList& presetNames, const QVector<QPair<QString, LevelFunction>>& levelFunctions,
    const QString& kind, QWidget* parent)
    : QDialog(parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("ConfigureCustomTreeLevelsDialog"));
    setWindowTitle(QStringLiteral("Configure Tree Levels"));
    resize(744, 501);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("mainTabWidget"));
    layout->addWidget(tabs);

    auto* presetsTab = new QWidget(tabs);
    presetsTab->setObjectName(QStringLiteral("presetsTab"));
    auto* presetsLayout = new QVBoxLayout(presetsTab);
    presetsLayout->setSpacing(0);
    presetsLayout->setContentsMargins(0, 0, 0, 0);
    m_presetList = new QListWidget(presetsTab);
    m_presetList->setObjectName(QStringLiteral("presetList"));
    m_presetList->setFrameShape(QFrame::NoFrame);
    m_presetList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_presetList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_removePresetButton = iconButton(QStringLiteral("removePresetButton"), QStringLiteral("-"),
                                      QStringLiteral("remove.png"), presetsTab);
    m_removePresetButton->setEnabled(false);
    presetsLayout->addWidget(m_presetList);
    presetsLayout->addLayout(buttonRow({m_removePresetButton}));
    tabs->addTab(presetsTab, QStringLiteral("Presets"));

    auto* functionsTab = new QWidget(tabs);
    functionsTab->setObjectName(QStringLiteral("levelFunctionsTab"));
    auto* functionsLayout = new QHBoxLayout(functionsTab);
    functionsLayout->setSpacing(0);
    functionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, functionsTab);
    splitter->setObjectName(QStringLiteral("splitter"));
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_levelFunctionList = new QListWidget(left);
    m_levelFunctionList->setObjectName(QStringLiteral("levelFunctionList"));
    m_levelFunctionList->setMinimumWidth(200);
    m_levelFunctionList->setFrameShape(QFrame::NoFrame);
    m_levelFunctionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_addLevelFunctionButton = iconButton(QStringLiteral("addLevelFunctionButton"),
                                          QStringLiteral("+"), QStringLiteral("add.png"), left);
    m_removeLevelFunctionButton =
        iconButton(QStringLiteral("removeLevelFunctionButton"), QStringLiteral("-"),
                   QStringLiteral("remove.png"), left);
    m_removeLevelFunctionButton->setEnabled(false);
    leftLayout->addWidget(m_levelFunctionList);
    leftLayout->addLayout(buttonRow({m_addLevelFunctionButton, m_removeLevelFunctionButton}));
    m_codeEditor = new widget::CodeEditor(splitter);
    m_codeEditor->setObjectName(QStringLiteral("levelFunctionCodeEditor"));
    m_codeEditor->setFrameShape(QFrame::NoFrame);
    m_codeEditor->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    // The panel plugins' editor, in the main window's two colours (the dialog's own without one).
    plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    const QPalette colours = host ? host->pluginWindow()->palette() : palette();
    widget::CodeEditorDesign design;
    design.background = colours.color(QPalette::Window);
    design.text = colours.color(QPalette::WindowText);
    design.lineNumberBackground = colours.color(QPalette::Window);
    design.lineNumberText = colours.color(QPalette::WindowText);
    m_codeEditor->setDesign(design);
    m_codeEditor->setRules(plugin::pack::PythonHighlightRules());
    splitter->addWidget(left);
    splitter->addWidget(m_codeEditor);
    // Index 1 is the code editor, added after the left pane, so it takes the extra width when the
    // dialog grows.
    splitter->setStretchFactor(1, 1);
    functionsLayout->addWidget(splitter);
    tabs->addTab(functionsTab, QStringLiteral("Level functions"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_presetList->addItems(presetNames);
    for (const auto& entry : levelFunctions) {
        // Only the script is carried into the list. An entry with no name or no script is left
        // out, so levelFunctions does not return it either.
        const QString& code = entry.second.key.script;
        if (entry.first.isEmpty() || code.isEmpty())
            continue;
        auto* item = new QListWidgetItem(entry.first, m_levelFunctionList);
        item->setData(Qt::UserRole, code);
    }

    // Follows the current row, not the selection; removeSelectedPresets checks the selection
    // itself.
    connect(m_presetList, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { m_removePresetButton->setEnabled(!text.isEmpty()); });
    connect(m_removePresetButton, &QToolButton::released, this,
            &ConfigureCustomTreeLevelsDialog::removeSelectedPresets);
    connect(m_levelFunctionList, &QListWidget::itemDoubleClicked, this,
            &ConfigureCustomTreeLevelsDialog::renameLevelFunction);
    connect(m_levelFunctionList, &QListWidget::currentItemChanged, this,
            &ConfigureCustomTreeLevelsDialog::showLevelFunction);
    connect(m_codeEditor, &QPlainTextEdit::textChanged, this,
            &ConfigureCustomTreeLevelsDialog::storeEditedCode);
    connect(m_addLevelFunctionButton, &QToolButton::released, this,
            &ConfigureCustomTreeLevelsDialog::addLevelFunction);
    connect(m_removeLevelFunctionButton, &QToolButton::released, this,
            &ConfigureCustomTreeLevelsDialog::removeSelectedLevelFunctions);
}

// Qt deletes the child widgets in the base destructors, after this body, when the dialog's own
// members are already gone. The connections have to be cut here, while the editor pointer is still
// good.
ConfigureCustomTreeLevelsDialog::~ConfigureCustomTreeLevelsDialog()
{
    // Tearing the editor down must not store its emptied text.
    m_codeEditor->disconnect(this);
    disconnect();
}

// Runs on each textChanged of the editor. With no current row the text has nowhere to go and stays
// in the editor only.
void ConfigureCustomTreeLevelsDialog::storeEditedCode()
{
    if (QListWidgetItem* item = m_levelFunctionList->currentItem()) {
        item->setData(Qt::UserRole, m_codeEditor->toPlainText());
        m_levelFunctionsChanged = true;
    }
}

// Loading the code fires textChanged, so storeEditedCode runs at once; this item is current by
// then, so it gets its own text back. A null item, as when no row is left, leaves the editor as it
// is.
void ConfigureCustomTreeLevelsDialog::showLevelFunction(QListWidgetItem* current)
{
    if (!current)
        return;
    m_codeEditor->setPlainText(current->data(Qt::UserRole).toString());
    m_removeLevelFunctionButton->setEnabled(!current->text().isEmpty());
}

void ConfigureCustomTreeLevelsDialog::renameLevelFunction(QListWidgetItem* item)
{
    if (!item)
        return;
    // List items are not editable by default, and editItem opens no editor without this flag.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_levelFunctionList->editItem(item);
    m_presetsChanged = true;
}

// True only for Yes; No is the default button. The word preset with the names A and B asks 'Remove
// selected presets?' and lists one tabbed name per line. The three texts go into one arg call,
// which fills the places in a single pass, so a name that holds %1 is shown as it is.
bool ConfigureCustomTreeLevelsDialog::confirmRemoval(const QString& what, const QStringList& names)
{
    const QString suffix = names.size() > 1 ? QStringLiteral("s") : QString();
    return ui::util::showPlainMessage(
               QMessageBox::Question, this,
               QStringLiteral("Remove selected %1%2?").arg(what, suffix),
               QStringLiteral("Are you sure you want to remove the following %1%2?\n\t%3")
                   .arg(what, suffix, names.join(QStringLiteral("\n\t"))),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void ConfigureCustomTreeLevelsDialog::removeSelectedPresets()
{
    const QStringList names = selectedTexts(m_presetList);
    if (names.isEmpty() || !confirmRemoval(QStringLiteral("preset"), names))
        return;
    const QString user = ::util::currentUserName();
    // selectedItems returns a separate list, so deleting items inside the loop does not disturb
    // it. The stored preset is removed by the item's text, so that call has to come before the
    // delete, which also takes the row out of the widget.
    for (QListWidgetItem* item : m_presetList->selectedItems()) {
        preference::PreferenceManager::removeTreeModelPreset(user, m_kind, item->text());
        delete item;
        m_presetsChanged = true;
    }
}

void ConfigureCustomTreeLevelsDialog::addLevelFunction()
{
    QString name = NEW_LEVEL_FUNCTION;
    // Takes the first free name: with 'New level function' and 'New level function 1' both in the
    // list, the new row is called 'New level function 2'.
    for (int n = 1; !m_levelFunctionList->findItems(name, Qt::MatchExactly).isEmpty(); ++n)
        name = QStringLiteral("%1 %2").arg(NEW_LEVEL_FUNCTION).arg(n);
    auto* item = new QListWidgetItem(name, m_levelFunctionList);
    // The code goes in before the row becomes current, since showLevelFunction reads it on that
    // change. A kind without a template leaves the code empty, and levelFunctions skips the row
    // until some is typed.
    const QString code = templateCode(m_kind);
    if (!code.isEmpty())
        item->setData(Qt::UserRole, code);
    m_levelFunctionList->setCurrentItem(item);
    m_presetsChanged = true;
}

void ConfigureCustomTreeLevelsDialog::removeSelectedLevelFunctions()
{
    const QStringList names = selectedTexts(m_levelFunctionList);
    if (names.isEmpty() || !confirmRemoval(QStringLiteral("level function"), names))
        return;
    {
        // Deleting the current row makes another one current, which would load that row's code
        // into the editor in the middle of the loop. With the list silent, showLevelFunction is
        // not called.
        const QSignalBlocker blocker(m_levelFunctionList);
        for (QListWidgetItem* item : m_levelFunctionList->selectedItems()) {
            delete item;
            m_levelFunctionsChanged = true;
        }
    }
    {
        // A remaining row may be current by now, and an unblocked clear would have storeEditedCode
        // replace its code with an empty text.
        const QSignalBlocker blocker(m_codeEditor);
        m_codeEditor->clear();
    }
    if (m_levelFunctionList->selectedItems().isEmpty() && m_levelFunctionList->count() > 0)
        m_levelFunctionList->setCurrentRow(m_levelFunctionList->count() - 1);
}

// Reads the rows as they stand, with the edits already stored in them. A row without a name or
// code is skipped, and of two rows with one name the later one wins, because QMap::insert
// replaces. Each function is given the default order function, since the rows hold only name and
// script.
QMap<QString, LevelFunction> ConfigureCustomTreeLevelsDialog::levelFunctions() const
{
    QMap<QString, LevelFunction> functions;
    for (int row = 0; row < m_levelFunctionList->count(); ++row) {
        const QListWidgetItem* item = m_levelFunctionList->item(row);
        const QString code = item->data(Qt::UserRole).toString();
        if (item->text().isEmpty() || code.isEmpty())
            continue;
        functions.insert(item->text(), LevelFunction(LevelKeyFunction(code),
                                                     LevelFunction::defaultOrderFunction()));
    }
    return functions;
}

} // namespace ui::dialog
