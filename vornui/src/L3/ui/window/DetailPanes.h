#pragma once

#include "model/JobHistory.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEvent;
class QFont;
class QLabel;
class QMainWindow;
class QMutex;

namespace cache::pack {
class LogCacheable;
}
namespace config {
class IConfig;
}
namespace model {
class FrameItem;
class InstanceItem;
} // namespace model
namespace type {
class VornJob;
class VornWorker;
} // namespace type
namespace ui::Ui {
class VornUIMainWindow;
}
namespace ui::widget {
class BookmarkText;
class CustomModelViewDock;
class PropertiesWidget;
} // namespace ui::widget

namespace ui::window {

class FrameImagesPane;

// The panes that describe the current job (properties, package, details, callbacks, history,
// logs, frames and instances, frame images), the selection of frames and instances, and the
// worker's property pane. Replies of background requests carry the generation they were made
// for; only the latest of a pane is shown.
class DetailPanes : public QObject
{
    Q_OBJECT

public:
    enum LogStream { StdoutStream = 0, StderrStream = 1 };
    using JobPtr = std::shared_ptr<type::VornJob>;
    using JobTask = std::function<void(const JobPtr& job)>;

    // `form` is the window's form, set up on `window`.
    DetailPanes(QMainWindow* window, Ui::VornUIMainWindow* form);

    // The log, package, details and host panes in place of the form's placeholders, and the
    // wiring of the panes, docks and detail trees. Run once.
    void setUp();
    // The job list whose rows show the current job.
    void setJobList(std::function<widget::CustomModelViewDock*()> jobList);

    const JobPtr& currentJob() const { return m_currentJob; }
    widget::BookmarkText* logPane(LogStream stream) const { return m_logPanes[stream]; }
    widget::PropertiesWidget* jobPackageText() const { return m_jobPackageText; }
    widget::PropertiesWidget* jobInternalDetailsText() const { return m_jobInternalDetailsText; }
    widget::PropertiesWidget* hostPropertiesWidget() const { return m_hostPropertiesWidget; }

    // The job properties text is built elsewhere and comes back through vnjobsFinished.
    void setJobPropertiesTask(JobTask task) { m_jobPropertiesTask = std::move(task); }
    // The job properties task: the text is built on the pool from a copy of the job; the GUI
    // thread stores the average work time and emits vnjobsFinished, the latest request only.
    void startJobInformationTask(const JobPtr& job);
    // The job properties text; computes and stores the job's average work time first.
    static QString jobInformationText(type::VornJob& job);
    static double averageWorkTime(const type::VornJob& job);

    // Guards jobHistory and the look-ups of job-log cache entries.
    static QMutex& historyLock();
    model::JobHistory jobHistory() const;
    // The one cache entry of the job and stream ("<id>-stdout", "<id>-stderr").
    static std::shared_ptr<cache::pack::LogCacheable>
    jobLogCache(const JobPtr& job, const model::JobHistory& history, int stream);
    // "the supervisor at <address>" for the texts that say whom the window asked.
    static QString askedSupervisorText();

    // Fills every pane for the job (null: keeps them).
    void updateJobsTree(const JobPtr& job);
    // Makes the job current at once and fills its panes once its full record is in; then runs
    // `then`. A later call drops what an earlier one still waits for.
    void loadAndShowJob(const JobPtr& job, std::function<void()> then);
    // A job chosen in a list: the logs go to their tops and a job not shown yet becomes the
    // models' current job and is announced at once; every pane names it while its full record
    // is asked for. Null: no job is selected, and every pane says so.
    void selectJob(const JobPtr& job);
    // The selected job again after the lists were reloaded: every pane and panel asks afresh.
    void reloadJob(const JobPtr& job);
    // What every pane shows while no job is selected.
    static QString noJobText();
    // "Asking the supervisor at <address> about job N...", and its failure.
    static QString askingText(int jobId);
    static QString unansweredText(int jobId);
    void refreshJob(const JobPtr& job);
    // An instance's (or with none, the whole job's) lines, read on the pool; only the latest
    // request of a stream reaches its pane.
    void showJobLog(const JobPtr& job, const std::shared_ptr<model::InstanceItem>& instance,
                    LogStream stream);
    // A frame's lines, read on the pool unless the work never ran.
    void showWorkLog(const JobPtr& job, const std::shared_ptr<model::FrameItem>& frame,
                     LogStream stream);
    void setLogTarget(const JobPtr& job, const std::shared_ptr<model::InstanceItem>& instance);
    const JobPtr& logJob() const { return m_logJob; }
    const std::shared_ptr<model::FrameItem>& logFrame() const { return m_logFrame; }
    const JobPtr& staleLogJob(LogStream stream) const { return m_staleLogJobs[stream]; }
    void refreshLog(LogStream stream);
    void refreshJobsUI();
    void applyLogRegexes();
    // The fixed-width panes take a new font size; the panes are filled again.
    void applyLogFont(const QFont& fixed, int size);
    void showInstanceHistory(const std::shared_ptr<model::InstanceItem>& instance);
    // Host Properties pane, when its dock is visible.
    void showWorkerProperties(const std::shared_ptr<type::VornWorker>& worker);
    // The one place where a job change reaches the frame images (thumbnails and preview).
    void updateFrameImages(const JobPtr& job);
    bool thumbnailsStale() const;
    bool previewStale() const;
    // The frame list's thumbnails, the thumbnail wall and the preview panel.
    FrameImagesPane* frameImages() const { return m_frameImages; }

    void frameSelected(const QModelIndex& index);
    void instanceSelected(const QModelIndex& index);
    void instanceSelected(const std::shared_ptr<model::InstanceItem>& instance);
    bool runningInstanceSelected(const QModelIndex& index) const;
    void updateFramesTree();
    void updateInstancesTree();

    // Schedules the periodic refresh of both log panes while the preference is on.
    void applyLogRefresh(config::IConfig* preference);
    // What each run of the periodic refresh does, on the GUI thread.
    void refreshLogsTask();

signals:
    void vnjobsFinished(const QString& text);
    void vnhistFinished(const QString& text);
    void stdoutLogCacheFinished(const QStringList& text);
    void stderrLogCacheFinished(const QStringList& text);
    void frameSelectionChanged();
    void instanceSelectionChanged();
    // The details pane shows the farm's answer about the job, or (answered false) that the
    // farm did not answer.
    void jobInformationShown(int jobId, bool answered);
    // A frame's log reached its pane.
    void workLogShown(int stream);
    // The job whose details are shown changed (null for none).
    void jobSelectionChanged(const std::shared_ptr<type::VornJob>& job);
    // The same job is to be asked for afresh (the lists were reloaded).
    void jobReloaded(const std::shared_ptr<type::VornJob>& job);

private:
    void showJobHistory(const JobPtr& job);
    void showJobPackage(const JobPtr& job);
    void showJobInformation(const JobPtr& job);
    void catchUpLog(LogStream stream);
    // Reads one stream's cache entry on the pool with `read` and hands the lines to `deliver`
    // on the GUI thread; a failed read (already reported) leaves the pane as it is.
    void readLogOnPool(const JobPtr& job, const model::JobHistory& history, LogStream stream,
                       std::function<QStringList(cache::pack::LogCacheable&)> read,
                       std::function<void(DetailPanes*, const QStringList&)> deliver);
    void deliverJobLog(LogStream stream, quint64 generation, const JobPtr& job,
                       const std::shared_ptr<model::InstanceItem>& instance,
                       const QStringList& lines);
    void deliverWorkLog(LogStream stream, quint64 generation, const JobPtr& job,
                        const std::shared_ptr<model::FrameItem>& frame, const QStringList& lines);
    // One heading row in the details pane: loading, or the farm did not answer.
    void showDetailsState(const QString& text);
    void scrollVisibleLogsToBottom();
    // The panes before the job's full record is in: what the list knows, or that it is asked.
    void showJobPending(const JobPtr& job);
    void showNoJob();
    // The full record did not come: the panes that wait for it say so.
    void showJobUnanswered(int jobId);
    // The line above the frame and instance lists naming their job.
    void setJobLabels(const QString& text);
    void updateJobListRows(const JobPtr& job = nullptr);

    QMainWindow* m_window;
    Ui::VornUIMainWindow* m_form;
    std::function<widget::CustomModelViewDock*()> m_jobList;
    quint64 m_detailsGeneration = 0;
    quint64 m_fullJobGeneration = 0;
    quint64 m_jobTextGeneration = 0;
    // The job whose details loadAndShowJob already asked for; the fan-out then asks no second
    // time.
    int m_detailsAskedFor = -1;
    JobPtr m_currentJob;
    model::JobHistory m_jobHistory;
    JobPtr m_logJob;
    std::shared_ptr<model::InstanceItem> m_logInstance;
    std::shared_ptr<model::FrameItem> m_logFrame;
    JobPtr m_staleLogJobs[2];
    quint64 m_logGenerations[2] = {0, 0};
    quint64 m_historyGeneration = 0;
    FrameImagesPane* m_frameImages = nullptr;
    widget::BookmarkText* m_logPanes[2] = {nullptr, nullptr};
    widget::PropertiesWidget* m_jobPackageText = nullptr;
    widget::PropertiesWidget* m_jobInternalDetailsText = nullptr;
    widget::PropertiesWidget* m_hostPropertiesWidget = nullptr;
    JobTask m_jobPropertiesTask;
    QLabel* m_framesJobLabel = nullptr;
    QLabel* m_instancesJobLabel = nullptr;
};

} // namespace ui::window
