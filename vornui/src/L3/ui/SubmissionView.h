#pragma once

#include "plugin/ArgumentPages.h"
#include "python/Module.h"
#include "python/Object.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QGridLayout;

namespace Ui {
class SubmissionView;
}

namespace plugin {
class Argument;
namespace pack {
class SubmissionPlugin;
}
} // namespace plugin

namespace ui {

namespace util {
class LongOperation;
}

// The form of one submission type: its argument pages beside a section list, the command
// template and the live command line built from the values, Reset, Submit and Cancel. The
// plugin creates it on its first run and shows it again on later runs. GUI thread only.
class SubmissionView : public QDialog
{
    Q_OBJECT

public:
    SubmissionView(plugin::pack::SubmissionPlugin* plugin, const QString& viewName,
                   const plugin::PagedArgumentMap& basePages,
                   const plugin::PagedArgumentMap& typePages, const python::Module& module,
                   const QMap<QString, python::Object>& callbacks);
    ~SubmissionView() override;

    void setModifyMode();
    bool isModifyMode() const { return m_modifyMode; }

    // The command line of the current values: as shown, or as handed to the job script.
    QString buildCommandLine(bool forSubmission);
    // The submitted command line as the job script takes it: every backslash doubled, every
    // double quote escaped; the script reads each value back as typed.
    QString submissionCommandText();
    // Tokens → argument, for the arguments whose flag the text holds.
    QMap<QStringList, std::shared_ptr<plugin::Argument>>
    parseCommandLine(const QString& text, const plugin::PagedArgumentMap& pages) const;
    // Runs a rebuild that updateCommandLine scheduled, now.
    void flushCommandLine();
    // How often the template was applied; the benchmark and tests count rebuilds with it.
    int commandLineBuilds() const { return m_commandLineBuilds; }

    QString commandLineText() const;
    const plugin::PagedArgumentMap& allPages() const { return m_allPages; }

public slots:
    void reset();
    void submit(bool checked = false);
    void cancel(bool checked = false);
    void pageChanged(const QString& name);
    void pageIndexChanged(int index);
    void updateParameterSearch(const QString& text);
    // Asks for a rebuild of the command line; all asks of one event-loop turn make one rebuild.
    void updateCommandLine();
    void commandLineChanged();
    void showContextMenu(const QPoint& position);
    void resetPage();
    void checkHaveRequiredArgumentsSet();
    void doCheckHaveRequiredArgumentsSet(const plugin::PagedArgumentMap& arguments);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildPages(const plugin::PagedArgumentMap& pages);
    QWidget* argumentWidget(const QString& name, const std::shared_ptr<plugin::Argument>& argument,
                            QWidget* parent);
    // The argument's entry of `commandDict` and its module variable.
    void addCommandDictEntry(const std::shared_ptr<plugin::Argument>& argument,
                             QVariantMap& commandDict, QVariantMap& variables);
    void rebuildCommandLine();
    QString keptWord(const QString& text);
    QString withKeptWords(const QString& text) const;
    void commandTemplateEdited();
    // Calls a plugin hook with a new wrapper of the form and the job; a refused field change
    // inside it comes back as SubmissionViewError, and so does any Python error when `strict`.
    python::CallResult callHook(const QString& name, bool settable, const QVariant& job,
                                bool strict = false);
    bool runPreShowValidate();
    void runPreDialog();
    // Builds, checks and sends the job; true when the farm took it.
    bool runSubmission(util::LongOperation& operation);
    void runPostDialog();
    void runPreSubmit();
    void runPostSubmit();
    void showPluginError(const std::exception& error);
    const plugin::PagedArgumentMap& checkedPages() const;
    void releaseSearchWidgets();

    QMap<QString, python::Object> m_callbacks;
    QMap<QString, QWidget*> m_pageWidgets;
    QMap<QString, std::shared_ptr<plugin::Argument>> m_searchIndex;
    QStringList m_searchKeys;
    ::Ui::SubmissionView* m_ui;
    python::Module m_module;
    plugin::PagedArgumentMap m_basePages;
    plugin::PagedArgumentMap m_typePages;
    plugin::PagedArgumentMap m_allPages;
    QString m_viewName;
    QPointer<plugin::pack::SubmissionPlugin> m_plugin;
    // The last line Python filled, and the shell-quoted words of the line being built.
    QString m_lastCommandLine;
    int m_commandLineBuilds = 0;
    QStringList m_keptWords;
    bool m_modifyMode = false;
    // A submission or modification under way: the form starts no second one meanwhile.
    bool m_submitting = false;
    bool m_commandLinePending = false;
    // Whether the running parse-back changed a value.
    mutable bool m_parseChanged = false;
};

} // namespace ui
