/*
 * Hosts a panel written in Python: the code of a plugin file runs in the widget's own module, and
 * the Qt layout it builds is installed on a fresh child widget. The constructor creates the form,
 * prepares the module, loads the editor and calls buildUI() for the first time. After that, edits
 * go through scheduleRebuild() and a single-shot timer back to buildUI(), which runs the editor's
 * text whether it was saved or not. m_destroying stops both once the interpreter or the widget is
 * going.
 */
#include "ui/widget/PanelPluginWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "plugin/pack/PluginFile.h"
#include "plugin/pack/PythonHighlightRules.h"
#include "python/PythonEnvironment.h"
#include "python/PythonOutput.h"
#include "ui/widget/CodeEditor.h"
#include "util/PythonModules.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QToolButton>

namespace ui::widget {

namespace {

const QString kWidgetSource = QStringLiteral("vornui/src/L3/ui/widget/panelPluginWidget");

// Whether the user may edit panel code: decided once per run.
bool isPipelineDeveloper()
{
    static const bool developer = [] {
        // Without the setting nobody counts as a developer; with it, the user name must equal an
        // entry exactly, case included.
        if (!config::ConfigManager::contains(VORN_PIPELINE_DEVELOPERS))
            return false;
        return config::ConfigManager::get(VORN_PIPELINE_DEVELOPERS)
            ->value()
            .toStringList()
            .contains(::util::currentUserName());
    }();
    return developer;
}

QFrame* plainFrame(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QVBoxLayout* column(const QString& name, QWidget* owner, bool noMargins)
{
    // Passing the owner to the constructor also installs the layout on it, so the owner must not
    // have a layout yet.
    auto* layout = new QVBoxLayout(owner);
    layout->setObjectName(name);
    layout->setSpacing(0);
    if (noMargins)
        layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QToolButton* smallButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(21, 21);
    return button;
}

// A hidden pane with a title row: "Output" or "Error".
QFrame* pane(const QString& frameName, const QString& layoutName, const QString& rowName,
             const QString& labelName, const QString& title, QPlainTextEdit*& text,
             const QString& textName, QWidget* parent)
{
    QFrame* frame = plainFrame(frameName, parent);
    QVBoxLayout* layout = column(layoutName, frame, false);
    auto* row = new QHBoxLayout;
    row->setObjectName(rowName);
    row->setContentsMargins(0, 9, 0, 0);
    auto* label = new QLabel(title, frame);
    label->setObjectName(labelName);
    row->addWidget(label);
    layout->addLayout(row);
    // The text widget goes back through the reference argument and the frame as the result; hiding
    // the frame is left to the caller.
    text = new QPlainTextEdit(frame);
    text->setObjectName(textName);
    text->setReadOnly(true);
    layout->addWidget(text);
    return frame;
}

} // namespace

PanelPluginWidget::PanelPluginWidget(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
{
    buildForm();
    m_module = ::util::createPythonModule();
    // The module goes while the interpreter still runs, whenever the panel goes.
    connect(python::PythonEnvironment::instance(), &python::PythonEnvironment::aboutToFinalize,
            this, [this] {
                // With the flag set, scheduleRebuild() and buildUI() return at once, so neither
                // runs code in the emptied module.
                m_destroying = true;
                m_rebuildTimer.stop();
                m_module = python::Module();
            });
    m_rebuildTimer.setSingleShot(true);

    m_outputFrame->hide();
    m_errorFrame->hide();
    m_editPluginButton->setVisible(isPipelineDeveloper());
    // The file system decides who may save; the button only mirrors it. A save writes beside
    // the file and renames, so the folder must take new files too.
    m_saveButton->setEnabled(QFileInfo(path).isWritable() &&
                             QFileInfo(QFileInfo(path).absolutePath()).isWritable());
    m_saveButton->hide();

    ::util::runPythonPlugins(m_module, QStringLiteral("python"));
    plugin::pack::PluginFile::checkExists(path, kWidgetSource);
    // Loaded before textChanged is connected, so that filling the editor does not schedule a
    // second build on top of the direct call at the end of the constructor.
    m_codeEditor->setPlainText(plugin::pack::PluginFile::read(path));
    m_codeEditor->document()->setDefaultFont(config::InternalConfigManager::fixedFont());
    m_codeEditor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_codeEditor->setDesign(plugin::pack::pythonEditorDesign());
    m_codeEditor->setRules(plugin::pack::PythonHighlightRules());

    connect(&m_rebuildTimer, &QTimer::timeout, this, &PanelPluginWidget::buildUI);
    connect(m_saveButton, &QToolButton::clicked, this, &PanelPluginWidget::save);
    connect(m_editPluginButton, &QToolButton::toggled, this, [this](bool editing) {
        m_saveButton->setVisible(editing);
        m_ideFrame->setVisible(editing);
    });
    connect(m_codeEditor, &QPlainTextEdit::textChanged, this, &PanelPluginWidget::scheduleRebuild);
    // A checkable button starts unchecked, so the editor area stays hidden until the button is
    // toggled.
    m_ideFrame->setVisible(m_editPluginButton->isChecked());

    // Must follow the setDesign() call above, since it takes the editor's current design and
    // changes two colours in it.
    updateIcons();
    buildUI();
}

PanelPluginWidget::~PanelPluginWidget()
{
    m_destroying = true;
    m_rebuildTimer.stop();
}

// Stacks the two buttons, the editor area and the plugin's area in the root layout. It has to run
// before anything else in the constructor, which uses the widgets created here.
void PanelPluginWidget::buildForm()
{
    setObjectName(QStringLiteral("PanelPluginWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1778, 988);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rootLayout = column(QStringLiteral("verticalLayout"), this, false);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("editButtonLayout"));
    buttons->setSpacing(0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_saveButton = smallButton(QStringLiteral("saveButton"), QStringLiteral("S"), this);
    m_editPluginButton = smallButton(QStringLiteral("editPluginButton"), QStringLiteral("E"), this);
    m_editPluginButton->setCheckable(true);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_editPluginButton);
    m_rootLayout->addLayout(buttons);

    m_ideFrame = plainFrame(QStringLiteral("ideFrame"), this);
    QVBoxLayout* ideLayout = column(QStringLiteral("verticalLayout_2"), m_ideFrame, true);
    QFrame* ideSplitter = plainFrame(QStringLiteral("ideSplitter"), m_ideFrame);
    ideLayout->addWidget(ideSplitter);
    QVBoxLayout* splitterLayout = column(QStringLiteral("verticalLayout_9"), ideSplitter, true);
    auto* splitter = new QSplitter(Qt::Vertical, ideSplitter);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Dragging a handle cannot shrink the editor or a pane to nothing.
    splitter->setChildrenCollapsible(false);
    splitterLayout->addWidget(splitter);

    m_codeEditor = new CodeEditor(splitter);
    m_codeEditor->setObjectName(QStringLiteral("codeEditor"));
    m_codeEditor->setMinimumHeight(250);
    splitter->addWidget(m_codeEditor);
    m_outputFrame = pane(QStringLiteral("outputFrame"), QStringLiteral("verticalLayout_4"),
                         QStringLiteral("horizontalLayout_3"), QStringLiteral("label"),
                         tr("Output"), m_outputText, QStringLiteral("outputText"), splitter);
    splitter->addWidget(m_outputFrame);
    m_errorFrame = pane(QStringLiteral("errorFrame"), QStringLiteral("verticalLayout_10"),
                        QStringLiteral("horizontalLayout_8"), QStringLiteral("label_6"),
                        tr("Error"), m_errorText, QStringLiteral("errorText"), splitter);
    m_errorText->setFrameShape(QFrame::StyledPanel);
    splitter->addWidget(m_errorFrame);
    auto* note = new QLabel(tr("Note: Output and error goes to the Console panel."), splitter);
    note->setObjectName(QStringLiteral("label_2"));
    splitter->addWidget(note);
    m_rootLayout->addWidget(m_ideFrame);

    QFrame* pluginFrame = plainFrame(QStringLiteral("pluginFrame"), this);
    QVBoxLayout* pluginLayout = column(QStringLiteral("verticalLayout_3"), pluginFrame, true);
    // An empty placeholder that the first buildUI() deletes; the widgets that replace it go
    // straight into the root layout, not into this frame.
    m_pluginWidget = new QWidget(pluginFrame);
    m_pluginWidget->setObjectName(QStringLiteral("pluginWidget"));
    pluginLayout->addWidget(m_pluginWidget);
    m_rootLayout->addWidget(pluginFrame);
}

void PanelPluginWidget::scheduleRebuild()
{
    if (m_destroying)
        return;
    m_rebuildTimer.stop();
    // Each edit starts the wait anew, so a burst of typing costs one build: with a delay of D,
    // edits at 0 and D/2 lead to a single build at 1.5 D.
    m_rebuildTimer.start(kRebuildDelayMs);
}

void PanelPluginWidget::showText(QPlainTextEdit* pane, const QString& text)
{
    // textCursor() returns a copy, so the pane's own cursor moves only when it is set back. Unlike
    // appendPlainText(), insertText() adds no line break, so a line that arrives in pieces stays
    // one line.
    QTextCursor cursor = pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    pane->setTextCursor(cursor);
}

void PanelPluginWidget::buildUI()
{
    if (m_destroying)
        return;
    // Connected once only: buildUI() runs again after edits, and a second connection would insert
    // each piece of output twice.
    if (!m_outputConnected) {
        m_outputConnected = true;
        python::PythonOutput* output = python::PythonOutput::instance();
        connect(output, &python::PythonOutput::stdOut, this,
                [this](const QString& text) { showText(m_outputText, text); });
        connect(output, &python::PythonOutput::stdErr, this,
                [this](const QString& text) { showText(m_errorText, text); });
    }
    m_outputText->clear();
    m_errorText->clear();

    m_module.exec(m_codeEditor->toPlainText(), m_path);
    // The panel's class must be called UserUIPlugin. Each build makes a new instance, so state
    // kept on the previous one is not carried over.
    m_module.exec(QStringLiteral("plugin = UserUIPlugin()"), m_path);
    // `layout` is cleared first: after a failed build it must not name the layout of the
    // widget about to be deleted.
    m_module.exec(QStringLiteral("error = ''\nlayout = None\ntry:\n  layout = "
                                 "plugin.build_layout()\nexcept Exception as e:\n  error = str(e)"),
                  m_path);

    delete m_pluginWidget;
    // Null when `layout` is still None after an exception or holds something other than a QLayout;
    // no new widget is made then.
    auto* layout =
        qobject_cast<QLayout*>(m_module.variable(QStringLiteral("layout")).value<QObject*>());
    // A layout with a parent already belongs to a widget or to another layout, so it cannot be
    // installed here.
    if (!layout || layout->parent())
        return;
    // The layout belongs to C++ from here on: rebinding `layout` in Python must not delete it.
    python::takeOwnership(layout);
    m_pluginWidget = new QWidget(this);
    m_pluginWidget->setLayout(layout);
    m_rootLayout->addWidget(m_pluginWidget);
    m_pluginWidget->show();
}

// Changes just the line-number colours, taken from the palette at the time of the call; the rest
// of the design is written back as it was.
void PanelPluginWidget::updateIcons()
{
    CodeEditorDesign design = m_codeEditor->design();
    const QPalette colours = palette();
    design.lineNumberBackground = colours.color(QPalette::Window);
    design.lineNumberText = colours.color(QPalette::WindowText);
    m_codeEditor->setDesign(design);
}

bool PanelPluginWidget::save()
{
    // Written aside and renamed over the plugin: a save that fails half way (a full disk, a
    // quota) leaves the old code as it was.
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QByteArray text = m_codeEditor->toPlainText().toUtf8();
        // A short write skips commit(), and without commit() the file on disk is not replaced.
        if (file.write(text) == text.size() && file.commit())
            return true;
    }
    // Read before cancelWriting(), which can put an error text of its own in place of the cause.
    const QString reason = file.errorString();
    file.cancelWriting();
    // Passing both values to one arg() call fills them in a single pass, so a path that contains
    // %2 is left as it is.
    QMessageBox box(
        QMessageBox::Warning, tr("Save Panel"),
        tr("Could not save %1: %2\nThe file keeps its previous content.").arg(m_path, reason),
        QMessageBox::Ok, this);
    // Otherwise a path or reason that looks like HTML would be shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

} // namespace ui::widget
