#pragma once

#include "plugin/ArgumentPages.h"
#include "plugin/IPlugin.h"
#include "python/Module.h"
#include "python/Object.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QWidget;

namespace ui {
class SubmissionView;
}

namespace plugin::integration {
class SubmissionViewWrapper;
}

namespace plugin::pack {

// One submission type, read from a Python file of a "submission" plugin folder: its argument
// pages, its hooks, its command template, the job script it writes, and the form that edits it.
// Runs on the GUI thread; holds Python objects until the interpreter ends.
class SubmissionPlugin : public IPlugin
{
    Q_OBJECT

public:
    using Callbacks = QMap<QString, python::Object>;

    SubmissionPlugin(const QString& filePath, const QString& nameFilter = QString(),
                     QObject* parent = nullptr);
    ~SubmissionPlugin() override;

    void run(const QVariant& selection) override;
    void evaluateEnabled() override;
    std::shared_ptr<SubmissionPlugin> copy() const;

    // Builds the pages once; later calls do nothing.
    void buildPages();
    bool pagesBuilt() const { return m_pagesBuilt; }

    // Writes the job script into the module and runs it; false when a required argument is
    // unset, a value cannot be written, or the script failed (the user was told each time).
    bool buildJobScript(const QString& commandLine);
    // The script buildJobScript runs; empty with `error` set when it cannot be written.
    QString jobScript(const QString& commandLine, QString* error);
    // Cleans and submits the module's `job` through vn.submit and shows the new ids or the
    // error; false (nothing submitted) when there is no job, cleaning it failed or the farm
    // refused it.
    bool submitJob();
    // The last line of the job script's Python error; empty after a successful run.
    QString lastScriptError() const { return m_lastScriptError; }

    void setCommandTemplate(const QString& text);
    // A script changed values: the form rebuilds its command line.
    void argumentsChanged() { emit commandLineChanged(); }
    QString commandTemplate() const { return m_commandTemplate; }
    bool valuesLoaded() const { return m_valuesLoaded; }
    void clearValuesLoaded() { m_valuesLoaded = false; }
    bool hasLoadedJob() const { return m_valuesLoaded; }
    void clearLoadedJob() { m_valuesLoaded = false; }
    QVariantMap loadedJob() const { return m_loadedJob; }
    // A job from the farm whose values the form shows; its script starts from that job.
    void setLoadedJob(const QVariantMap& job)
    {
        m_loadedJob = job;
        m_valuesLoaded = true;
    }

    const Callbacks& callbacks() const { return m_callbacks; }
    const PagedArgumentMap& basePages() const { return m_basePages; }
    const PagedArgumentMap& typePages() const { return m_typePages; }
    const PagedArgumentMap& allPages() const { return m_allPages; }
    const python::Module& module() const { return m_module; }
    const QString& filePath() const { return m_filePath; }
    const QString& prototype() const { return m_prototype; }
    const QString& typeName() const { return m_typeName; }
    const QString& submitType() const { return m_submitType; }
    const QString& threadControl() const { return m_threadControl; }
    bool hasRange() const { return m_hasRange; }
    bool canBatch() const { return m_canBatch; }
    bool canPadFrames() const { return m_canPadFrames; }
    bool modifyMode() const { return m_modifyMode; }
    void setModifyMode(bool modifyMode) { m_modifyMode = modifyMode; }
    ui::SubmissionView* submissionView() const;
    integration::SubmissionViewWrapper* moduleView() const { return m_moduleView.get(); }

    // "type" and "prototype" values → name of the first plugin loaded with it.
    static QMap<QString, QString> pluginByType();
    static QMap<QString, QString> pluginByPrototype();

    // The plugin name for a job dictionary; empty when there is none.
    static QString submissionTypeOfJob(const QVariantMap& job);
    // The registered plugin of the farm's job, loaded with its values; null for an unknown job
    // or type (an empty stand-in plugin instead with `withFallback`).
    static std::shared_ptr<SubmissionPlugin> findPluginForJob(unsigned int jobId,
                                                              bool withFallback);
    // Opens the form of the job's type (or of the plugin named) filled with its values; false
    // when there is none.
    static bool openSubmissionForJob(const QVariantMap& job);
    static bool openSubmissionForJob(const QVariantMap& job, const QString& name);
    // The submit options of the command line: opens the form they name, or tells the user why
    // not (log and critical box) and answers false.
    static bool submitFromCommandLine();
    // Reads a job from outside as plain data: a dictionary literal, a pickle of plain values
    // only (no class or function is looked up), or a JSON file's top object. Files must be
    // regular files of at most 64 MiB. Empty `error` on success.
    static QVariantMap literalJob(const QString& text, QString* error);
    static QVariantMap pickledJob(const QString& path, QString* error);
    static QVariantMap jsonJob(const QString& path, QString* error);

    // Shows the job's values in the form; the next job script starts from the job.
    void loadJob(const QVariantMap& job);
    static void applyJobParameters(const QVariantMap& parameters,
                                   const QMap<QString, std::shared_ptr<Argument>>& arguments);
    void setResubmitLoadedJob(bool resubmit) { m_resubmitLoadedJob = resubmit; }

    // Modify mode: the jobs the form changes, and the base pages it shows.
    void setModifyJobIds(const QStringList& ids) { m_modifyJobIds = ids; }
    QStringList modifyJobIds() const { return m_modifyJobIds; }
    void setBasePages(const PagedArgumentMap& pages) { m_basePages = pages; }
    // Takes the base-page values as they are now as those loaded; modifyJobs sends what differs.
    void recordModifyBaseline();
    // Sends the changed base-page fields for the modify job ids and reports what the farm did.
    void modifyJobs();

    // Required arguments left empty: tells the user (one message box) and answers false.
    static bool checkRequiredArguments(QWidget* parent, const QList<PagedArgumentMap>& maps);

signals:
    void commandLineChanged();

public slots:
    void onViewDestroyed(QObject* view);

private:
    bool loadSubmissionPlugin(const QString& filePath, const QString& nameFilter);
    void releasePythonObjects();

    Callbacks m_callbacks;
    PagedArgumentMap m_basePages;
    PagedArgumentMap m_typePages;
    PagedArgumentMap m_allPages;
    python::Module m_module;
    python::Object m_typeObject;
    QVariantMap m_loadedJob;
    QStringList m_modifyJobIds;
    QMap<QString, QString> m_modifyBaseline;
    QString m_filePath;
    QString m_prototype = QStringLiteral("cmdline");
    QString m_typeName;
    QString m_threadControl;
    QString m_commandTemplate;
    QString m_submitType;
    QString m_lastScriptError;
    QPointer<ui::SubmissionView> m_submissionView;
    std::unique_ptr<integration::SubmissionViewWrapper> m_moduleView;
    bool m_hasRange = false;
    bool m_canPadFrames = false;
    bool m_canBatch = false;
    bool m_modifyMode = false;
    bool m_valuesLoaded = false;
    bool m_resubmitLoadedJob = true;
    bool m_pagesBuilt = false;
};

} // namespace plugin::pack
