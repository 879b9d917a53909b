#pragma once

#include "python/Module.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QFrame;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace ui::widget {

class CodeEditor;

// The content of a panel plugin's dock: the plugin file's code runs in a module of its own and
// its `build_layout()` gives the panel's layout. Pipeline developers edit the code in place;
// the panel is rebuilt 2000 ms after the last change and the file can be saved.
class PanelPluginWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRebuildDelayMs = 2000;

    explicit PanelPluginWidget(const QString& path, QWidget* parent = nullptr);
    ~PanelPluginWidget() override;

    CodeEditor* codeEditor() const { return m_codeEditor; }
    QWidget* pluginWidget() const { return m_pluginWidget; }
    QToolButton* editButton() const { return m_editPluginButton; }
    QToolButton* saveButton() const { return m_saveButton; }
    const python::Module& module() const { return m_module; }
    bool rebuildPending() const { return m_rebuildTimer.isActive(); }

    // Line numbers in the window's colours.
    void updateIcons();
    // Writes the editor's text to the plugin file, as UTF-8; false (with a warning) when the
    // file cannot be written.
    bool save();

public slots:
    void buildUI();
    // One rebuild 2000 ms after the last request: edits, a closed settings dialog, a new
    // theme.
    void scheduleRebuild();

private:
    void buildForm();
    void showText(QPlainTextEdit* pane, const QString& text);

    QString m_path;
    python::Module m_module;
    QTimer m_rebuildTimer;
    QVBoxLayout* m_rootLayout = nullptr;
    QToolButton* m_saveButton = nullptr;
    QToolButton* m_editPluginButton = nullptr;
    QFrame* m_ideFrame = nullptr;
    CodeEditor* m_codeEditor = nullptr;
    QFrame* m_outputFrame = nullptr;
    QFrame* m_errorFrame = nullptr;
    QPlainTextEdit* m_outputText = nullptr;
    QPlainTextEdit* m_errorText = nullptr;
    QPointer<QWidget> m_pluginWidget;
    bool m_outputConnected = false;
    bool m_destroying = false;
};

} // namespace ui::widget
