/*
 * Fills the window's job, frame, instance, log and host panes. A selection writes pending texts,
 * fetches the full record on the global thread pool, and returns to the GUI thread through the
 * application object, where updateJobsTree fills the panes. History, details, property text and
 * logs are separate pool tasks, each with a generation number raised at the request and compared
 * on arrival, so a late reply for an earlier choice is dropped. m_logJob with m_logInstance or
 * m_logFrame tells what a log refresh asks for. setUp has to run before a selection, because it
 * creates the panes the other methods write to.
 */
#include "ui/window/DetailPanes.h"
#include "ui/window/FrameImagesPane.h"

#include "ui_VornUIMainWindow.h"

#include "ui/window/FormPlaceholder.h"

#include "cache/CacheManager.h"
#include "cache/pack/LogCacheable.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "model/DataModelManager.h"
#include "model/TimeReadings.h"
#include "model/VornItem.h"
#include "process/BackgroundProcessManager.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/JobPropertyPanes.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/FixedWidthText.h"
#include "ui/widget/PropertiesWidget.h"
#include "ui/window/ApplyFunction.h"
#include "ui/window/ListDocks.h"
#include "ui/window/TreeMenus.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include "VnFilter.h"
#include "VnHistory.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QDateTime>
#include <QDockWidget>
#include <QHeaderView>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegExp>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent>

#include <atomic>
#include <limits>

namespace ui::window {

namespace {

const QString kSource = QStringLiteral("DetailPanes.cpp");
// A lower bound for the global pool's thread count, applied in setUp; a pool that is already
// larger keeps its size.
constexpr int kFarmRequestThreads = 16;

void setFixedFont(widget::FixedWidthText* text)
{
    text->editor()->setFont(config::InternalConfigManager::fixedFont());
}

// Work of a pool thread reaches the panes through the application object: they may be
// destroyed at any moment until the call runs, and only the GUI thread may look.
template<class Call> void postToPanes(const QPointer<DetailPanes>& panes, Call call)
{
    // The queued call runs after the posting function has returned, so a callable passed in has to
    // hold its data by value and not by reference to the pool task's locals.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [panes, call] {
            if (panes)
                call(panes.data());
        },
        Qt::QueuedConnection);
}

// Mean run time in seconds of the items whose status is "complete". The divisor is the caller's
// tally, not a count made here: items of 30 s and 90 s with a counter of 2 give 60. A counter
// below 1 gives 0, which avoids a division by zero.
template<typename Items> double averageOf(const Items& items, int counter)
{
    if (counter < 1)
        return 0;
    double seconds = 0;
    for (const auto& item : items) {
        if (item.status == QLatin1String("complete"))
            seconds += item.timeStart.msecsTo(item.timeComplete) / 1000.0;
    }
    return seconds / counter;
}

// True only if some part of the widget can be painted. This is stricter than a visibility flag: a
// pane clipped away entirely counts as not shown, and so does a null pointer.
bool isShown(const QWidget* widget)
{
    return widget && !widget->visibleRegion().isEmpty();
}

// The name becomes part of the log's cache key in jobLogCache, so the two streams need different
// texts. A value other than StdoutStream reads as stderr.
QString streamName(int stream)
{
    return stream == DetailPanes::StdoutStream ? QStringLiteral("stdout")
                                               : QStringLiteral("stderr");
}

} // namespace

DetailPanes::DetailPanes(QMainWindow* window, Ui::VornUIMainWindow* form)
    : QObject(window)
    , m_window(window)
    , m_form(form)
{
}

// The list is asked for through a function at each update instead of being stored as a pointer;
// updateJobListRows accepts both a missing function and a null result.
void DetailPanes::setJobList(std::function<widget::CustomModelViewDock*()> jobList)
{
    m_jobList = std::move(jobList);
}

void DetailPanes::setUp()
{
    // Pool tasks that ask the farm mostly wait on it: while a stopped or busy farm holds some of
    // them, the others (and the details of the next job) still need threads to run on.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The larger number wins: a pool of 8 threads grows to 16, a pool of 32 stays at 32.
    pool->setMaxThreadCount(qMax(pool->maxThreadCount(), kFarmRequestThreads));
    // The real panes have to be in place before the connections and the showNoJob call below,
    // which use these members.
    m_logPanes[StdoutStream] = replacePlaceholder<widget::BookmarkText>(m_form->stdoutBookmarkText);
    m_logPanes[StderrStream] = replacePlaceholder<widget::BookmarkText>(m_form->stderrBookmarkText);
    m_jobPackageText = replacePlaceholder<widget::PropertiesWidget>(m_form->jobPackageText);
    m_jobInternalDetailsText =
        replacePlaceholder<widget::PropertiesWidget>(m_form->jobInternalDetailsText);
    m_hostPropertiesWidget =
        replacePlaceholder<widget::PropertiesWidget>(m_form->hostPropertiesWidget);

    // Each pane's refresh request reloads its own stream only; the stream is captured by value
    // because the loop variable is gone when the signal arrives.
    for (LogStream stream : {StdoutStream, StderrStream})
        connect(m_logPanes[stream], &widget::BookmarkText::refreshLogs, this,
                [this, stream] { refreshLog(stream); });
    // Opening a log dock loads the log that updateJobsTree put off while the pane was hidden.
    connect(m_form->stdoutDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            catchUpLog(StdoutStream);
    });
    connect(m_form->stderrDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            catchUpLog(StderrStream);
    });
    connect(m_form->jobInternalsDock, &QDockWidget::visibilityChanged, this, [this] {
        m_jobPackageText->fitRows();
        m_jobInternalDetailsText->fitRows();
    });
    // Queued, so the text is set from the event loop and not inside the emit.
    // startJobInformationTask is the sender in this file.
    connect(
        this, &DetailPanes::vnjobsFinished, this,
        [this](const QString& text) {
            m_form->jobPropertiesText->setPlainText(text);
            m_form->jobPropertiesText->setFont(config::InternalConfigManager::fixedFont());
        },
        Qt::QueuedConnection);

    QTreeView* frames = m_form->framesTree;
    FrameImagesPane::Parts images;
    images.framesTree = frames;
    images.thumbnailsDock = m_form->thumbnailsDock;
    images.thumbnailViewer = m_form->thumbnailViewer;
    images.thumbnailSizeSlider = m_form->thumbnailSizeSlider;
    images.previewDock = m_form->previewDock;
    images.previewHost = m_form->previewWidget;
    m_frameImages = new FrameImagesPane(images, this);
    // Double click and a change of the current row lead to the same handler, so a double click on
    // the row that is already current loads its logs again.
    connect(frames, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { frameSelected(index); });
    // A view gets a new selection model whenever a model is set on it. The trees therefore need
    // their models before setUp; a model set later would leave row changes unconnected, and only
    // the double click would work.
    if (frames->selectionModel())
        connect(frames->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { frameSelected(current); });
    QTreeView* instances = m_form->instancesTree;
    connect(instances, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { instanceSelected(index); });
    if (instances->selectionModel())
        connect(instances->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { instanceSelected(current); });
    model::DataModelManager* models = model::DataModelManager::instancePointer();
    connect(models, &model::DataModelManager::framesUpdated, this, &DetailPanes::updateFramesTree);
    connect(models, &model::DataModelManager::instancesUpdated, this,
            &DetailPanes::updateInstancesTree);
    connect(m_form->framesDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            m_form->framesTree->resizeColumnToContents(0);
            m_form->framesTree->resizeColumnToContents(1);
        }
    });
    connect(m_form->instancesDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            m_form->instancesTree->resizeColumnToContents(0);
            m_form->instancesTree->resizeColumnToContents(3);
        }
    });
    connect(m_form->hostPropertiesDock, &QDockWidget::visibilityChanged, this,
            [this] { m_hostPropertiesWidget->fitRows(); });
    // The frame and instance lists say whose they are: a list of rows alone cannot.
    const auto jobLabel = [](QTreeView* tree, const QString& name) -> QLabel* {
        // The label goes above the tree in the layout of the tree's parent. With a layout that is
        // not a box there is no label, and the null result is accepted by setJobLabels.
        auto* box = qobject_cast<QBoxLayout*>(tree->parentWidget()->layout());
        if (!box)
            return nullptr;
        auto* label = new QLabel(tree->parentWidget());
        label->setObjectName(name);
        // Job names are free text; plain format shows characters such as angle brackets as they
        // are instead of reading them as markup.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(4, 2, 4, 2);
        box->insertWidget(0, label);
        return label;
    };
    m_framesJobLabel = jobLabel(frames, QStringLiteral("framesJobLabel"));
    m_instancesJobLabel = jobLabel(instances, QStringLiteral("instancesJobLabel"));
    // Gives every pane its text for no selection. It has to follow the creation of the panes and
    // labels it writes to.
    showNoJob();

    applyLogRegexes();
    // The preference may not be registered, and get is only called once contains has confirmed it.
    // Installing also runs applyLogRefresh at once, so a preference that is already on starts the
    // refresh now.
    if (config::ConfigManager::contains(VORN_AUTO_REFRESH_LOGS))
        installApplyFunction(config::ConfigManager::get(VORN_AUTO_REFRESH_LOGS).get(), this,
                             &DetailPanes::applyLogRefresh);
}

// Without a job the list is only repainted; with one its time cells are recomputed first. The list
// may not exist yet, in which case nothing happens.
void DetailPanes::updateJobListRows(const JobPtr& job)
{
    widget::CustomModelViewDock* jobs = m_jobList ? m_jobList() : nullptr;
    if (!jobs)
        return;
    // The list's ETA and Average of the job read as its properties pane does.
    if (job)
        ListDocks::updateJobTimeCells(jobs->treeModel(), *job);
    jobs->treeView()->viewport()->update();
}

// One lock for the whole process. It guards m_jobHistory and also the look-up and insertion of log
// cache entries in readLogOnPool, so it must not be held across a request to the farm.
QMutex& DetailPanes::historyLock()
{
    static QMutex lock;
    return lock;
}

// Returns a copy made under the lock, which a caller can hand to a pool task while the member is
// replaced by a newer history.
model::JobHistory DetailPanes::jobHistory() const
{
    QMutexLocker locker(&historyLock());
    return m_jobHistory;
}

// Fills the panes from the record as it stands and starts the history, details and log requests
// that belong to it. It does not fetch the record itself; loadAndShowJob does that and then calls
// this. A null job only clears m_currentJob and leaves the panes as they are.
void DetailPanes::updateJobsTree(const JobPtr& jobItem)
{
    m_currentJob = jobItem;
    if (!jobItem)
        return;
    if (m_jobPropertiesTask)
        m_jobPropertiesTask(jobItem);
    showJobHistory(jobItem);
    showJobPackage(jobItem);
    m_form->jobCallbacksText->setText(callbacksText(jobItem->callbacks));
    setFixedFont(m_form->jobCallbacksText);
    // loadAndShowJob has already asked for the details and left the job's id here. For job 42 with
    // 42 noted the second request is skipped; the reset to -1 makes a later direct call for job 42
    // ask again.
    if (m_detailsAskedFor != jobItem->numericId)
        showJobInformation(jobItem);
    m_detailsAskedFor = -1;
    // A hidden log pane costs no request: the job is noted as stale for that stream, and
    // catchUpLog reads the log when the dock opens.
    for (LogStream stream : {StdoutStream, StderrStream}) {
        if (isShown(m_logPanes[stream]))
            showJobLog(jobItem, nullptr, stream);
        else
            m_staleLogJobs[stream] = jobItem;
    }
    model::DataModelManager::updateFrames(jobItem);
    model::DataModelManager::updateInstances(jobItem);
    setJobLabels(QStringLiteral("Job %1   %2").arg(jobItem->numericId).arg(jobItem->name));
    updateFrameImages(jobItem);
    updateJobListRows();
}

void DetailPanes::updateFrameImages(const JobPtr& job)
{
    // Hidden thumbnails and preview are only marked stale; they load when shown.
    if (job && m_frameImages)
        m_frameImages->jobChanged();
}

bool DetailPanes::thumbnailsStale() const
{
    return m_frameImages && m_frameImages->thumbnailsStale();
}

bool DetailPanes::previewStale() const
{
    return m_frameImages && m_frameImages->previewStale();
}

// Fetches the record again without the pending texts of reloadJob and without a signal, so most
// panes keep their content until the reply. The details pane is the exception, as
// showJobInformation announces its request there.
void DetailPanes::refreshJob(const JobPtr& job)
{
    if (job)
        loadAndShowJob(job, nullptr);
}

QString DetailPanes::noJobText()
{
    return QStringLiteral("No job selected");
}

QString DetailPanes::askingText(int jobId)
{
    return QStringLiteral("Asking %1 about job %2...").arg(askedSupervisorText()).arg(jobId);
}

// The supervisor text begins in lower case for use inside a sentence; here it opens one, so "the
// supervisor at host" becomes "The supervisor at host". Indexing the first character relies on
// askedSupervisorText not returning an empty string.
QString DetailPanes::unansweredText(int jobId)
{
    QString who = askedSupervisorText();
    who[0] = who[0].toUpper();
    return QStringLiteral("%1 did not answer about job %2").arg(who).arg(jobId);
}

// Reacts to a changed selection in the job list. A null job empties the panes, the job already
// shown only scrolls the logs to the top, and another job gets pending texts followed by a full
// load.
void DetailPanes::selectJob(const JobPtr& job)
{
    if (!job) {
        // Read before showNoJob, which resets m_currentJob. Listeners hear about the empty
        // selection only if there was a job before it.
        const bool hadJob = m_currentJob != nullptr;
        showNoJob();
        if (hadJob)
            QTimer::singleShot(1, this, [this] { emit jobSelectionChanged(nullptr); });
        return;
    }
    for (widget::BookmarkText* pane : m_logPanes) {
        if (pane)
            pane->scrollToTop();
    }
    // The job already shown keeps its panes; a reselection only changes the current list.
    if (m_currentJob && m_currentJob->numericId == job->numericId)
        return;
    // Every pane names the new job from the click on, whatever the farm takes to answer.
    showJobPending(job);
    model::DataModelManager::setCurrentJob(job);
    // The short timer lets the selection handler return first, so listeners run from the event
    // loop. The lambda holds the job, which keeps the record alive until then.
    QTimer::singleShot(1, this, [this, job] { emit jobSelectionChanged(job); });
    loadAndShowJob(job, nullptr);
}

// Loads the job even if it is the one on show, which selectJob would skip, and reports it through
// jobReloaded in place of jobSelectionChanged.
void DetailPanes::reloadJob(const JobPtr& job)
{
    if (!job)
        return;
    showJobPending(job);
    model::DataModelManager::setCurrentJob(job);
    loadAndShowJob(job, nullptr);
    QTimer::singleShot(1, this, [this, job] { emit jobReloaded(job); });
}

void DetailPanes::setJobLabels(const QString& text)
{
    for (QLabel* label : {m_framesJobLabel, m_instancesJobLabel}) {
        if (label)
            label->setText(text);
    }
}

// Replaces the previous job's content while the request is out. Nothing here waits for the farm.
void DetailPanes::showJobPending(const JobPtr& job)
{
    const QString asking = askingText(job->numericId);
    // What the list knows of the job follows from the pool; until then the pane names the job.
    m_form->jobPropertiesText->setPlainText(asking);
    // Runs after the pending text is set, so that whatever the task writes to the properties pane
    // comes later and is not overwritten by it.
    if (m_jobPropertiesTask)
        m_jobPropertiesTask(job);
    // A section with a title and no rows serves as a one-line message in a properties pane.
    widget::showSections(m_jobPackageText, {{asking, {}}});
    m_form->jobCallbacksText->setText(asking);
    // Makes a history reply for the previous job outdated; without this it could still replace the
    // pending text below.
    ++m_historyGeneration;
    m_form->jobHistoryText->setText(asking);
    // The frames and instances the list's record holds, if any, until the full record is in.
    model::DataModelManager::updateFrames(job);
    model::DataModelManager::updateInstances(job);
    setJobLabels(asking);
}

// Has to run after updateJobsTree, which fills the same package, callbacks and labels from the
// incomplete record; in the other order the message would be overwritten. The history and details
// panes are left out because their own requests report a failure themselves.
void DetailPanes::showJobUnanswered(int jobId)
{
    const QString unanswered = unansweredText(jobId);
    widget::showSections(m_jobPackageText, {{unanswered, {}}});
    m_form->jobCallbacksText->setText(unanswered);
    setJobLabels(unanswered);
}

// Brings the panes, the log targets and the stored history to the state without a job. Raising the
// generations matters as much as clearing the texts, since a reply that is already queued would
// otherwise fill a pane again.
void DetailPanes::showNoJob()
{
    // Replies still on their way belong to a job no longer selected.
    ++m_fullJobGeneration;
    ++m_jobTextGeneration;
    ++m_historyGeneration;
    m_currentJob.reset();
    m_detailsAskedFor = -1;
    // With null this raises the details generation and clears the pane, so it has to come before
    // showDetailsState writes its text there.
    showJobInformation(nullptr);
    const QString none = noJobText();
    m_form->jobPropertiesText->setPlainText(none);
    widget::showSections(m_jobPackageText, {{none, {}}});
    showDetailsState(none);
    m_form->jobCallbacksText->setText(none);
    m_form->jobHistoryText->setText(none);
    {
        QMutexLocker locker(&historyLock());
        m_jobHistory = model::JobHistory();
    }
    // Log requests are counted per stream, so both counters have to be raised. Dropping the stale
    // job keeps a dock opened later from loading the log of the job just left.
    for (LogStream stream : {StdoutStream, StderrStream}) {
        ++m_logGenerations[stream];
        m_staleLogJobs[stream].reset();
        if (m_logPanes[stream])
            m_logPanes[stream]->setLines({});
    }
    // With no log job refreshLog returns at once, so neither the automatic refresh nor the panes'
    // own refresh asks for the old log.
    m_logJob.reset();
    m_logInstance.reset();
    m_logFrame.reset();
    if (model::DataModelManager::currentJob()) {
        model::DataModelManager::currentJob().reset();
        // A default-constructed record stands in for the missing job when the two models are
        // updated, so they are not handed a null pointer.
        const auto empty = std::make_shared<type::VornJob>();
        model::DataModelManager::updateFrames(empty);
        model::DataModelManager::updateInstances(empty);
    }
    setJobLabels(none);
    updateJobListRows();
}

// Asks for the job's history on the pool and stores it before showing it, because the instance
// history and the work logs are later looked up in the stored copy.
void DetailPanes::showJobHistory(const JobPtr& job)
{
    widget::FixedWidthText* pane = m_form->jobHistoryText;
    // Raised before the early return, so that clearing the pane also invalidates a reply that is
    // still on its way.
    const quint64 generation = ++m_historyGeneration;
    if (!job || job->numericId == -1) {
        pane->clear();
        return;
    }
    setFixedFont(pane);
    // The task gets the id alone; the job record goes on changing on the GUI thread and is not
    // read on the pool.
    const int jobId = job->numericId;
    QPointer<DetailPanes> window(this);
    QtConcurrent::run([window, jobId, generation] {
        VnQuery query;
        query.filterList().append(new VnFilter(VnString("id"), VnString("="), VnString(jobId)));
        VnHistoryList records;
        if (!vn_request_history(query, records)) {
            logging::LogManager::log(LOG_LEVEL_WARNING,
                                     QStringLiteral("Invalid history for job %1").arg(jobId),
                                     kSource, __LINE__);
            postToPanes(window, [generation, jobId](DetailPanes* window) {
                if (generation == window->m_historyGeneration)
                    window->m_form->jobHistoryText->setText(unansweredText(jobId));
            });
            return;
        }
        // The records are turned into a history on the pool thread, which leaves the GUI thread
        // only the assignment and the joining of lines.
        const model::JobHistory history(records);
        postToPanes(window, [generation, history](DetailPanes* window) {
            if (generation != window->m_historyGeneration)
                return; // another job was selected meanwhile
            {
                // The lock covers only the assignment. The text below comes from the local
                // history, so the widgets are filled with the lock released.
                QMutexLocker locker(&historyLock());
                window->m_jobHistory = history;
            }
            const QString text = history.getHistory().join(QLatin1Char('\n'));
            window->m_form->jobHistoryText->setText(text);
            setFixedFont(window->m_form->jobHistoryText);
            emit window->vnhistFinished(text);
        });
    });
}

// Shows the part of the stored job history that concerns one instance; no request is sent.
void DetailPanes::showInstanceHistory(const std::shared_ptr<model::InstanceItem>& instance)
{
    widget::FixedWidthText* pane = m_form->jobHistoryText;
    if (!instance) {
        pane->clear();
        return;
    }
    QString text;
    {
        QMutexLocker locker(&historyLock());
        text = m_jobHistory.getInstanceHistory(instance->id()).join(QLatin1Char('\n'));
    }
    pane->setText(text);
    setFixedFont(pane);
}

void DetailPanes::showJobPackage(const JobPtr& job)
{
    if (!job) {
        m_jobPackageText->clear();
        return;
    }
    widget::showSections(m_jobPackageText, {{QString(), packageRows(*job)}});
}

// Returns a non-empty text with or without an address, which the callers that capitalise its first
// letter depend on.
QString DetailPanes::askedSupervisorText()
{
    const QString address = config::InternalConfigManager::supervisorAddress();
    return address.isEmpty() ? QStringLiteral("the configured supervisor")
                             : QStringLiteral("the supervisor at %1").arg(address);
}

void DetailPanes::showDetailsState(const QString& text)
{
    widget::showSections(m_jobInternalDetailsText, {{text, {}}});
}

// Shows the fields of the farm's job information, looked up by a Python statement in the main
// module. The details have their own generation because they are asked for beside the full record
// and may arrive before or after it.
void DetailPanes::showJobInformation(const JobPtr& job)
{
    // The latest selection owns the pane; a task that is not the latest when its turn comes
    // asks nothing.
    static std::atomic<quint64> latest{0};
    // The same number is kept twice: the atomic is read by pool tasks deciding whether to ask at
    // all, the member is compared on the GUI thread when the answer arrives.
    const quint64 generation = ++m_detailsGeneration;
    latest = generation;
    if (!job) {
        m_jobInternalDetailsText->clear();
        return;
    }
    const int jobId = job->numericId;
    // Taken at the time of the request, so the answer names the supervisor that was asked even if
    // the configured address changes meanwhile.
    const QString asked = askedSupervisorText();
    showDetailsState(QStringLiteral("Asking %1 about job %2...").arg(asked).arg(jobId));
    QPointer<DetailPanes> window(this);
    QtConcurrent::run([window, jobId, generation, asked] {
        // The statement and the read share the main module's "jobinfo": one evaluation at a time.
        static QMutex evaluation;
        QMutexLocker locker(&evaluation);
        // Tested after the wait for the lock. If generation 5 is being evaluated while 6 and 7
        // queue up, 6 gets its turn, finds 7 as the latest and returns, so quick clicks through a
        // list do not cost one request each.
        if (generation != latest)
            return;
        const python::Module module = ::util::mainPythonModule();
        // A failed look-up must not leave the previous job's answer in place.
        module.setVariable(QStringLiteral("jobinfo"), QVariantMap());
        // The id is passed as a variable, which keeps the statement text the same for every job.
        module.setVariable(QStringLiteral("_vornui_job_id"), jobId);
        // The statement takes the first record and turns its lastupdate timestamp into readable
        // text. A VnError is noted and raised again, so exec fails and the reason survives; an
        // error without a text becomes "no answer", because an empty reason would read as no farm
        // error. Only datetime is imported, so vn has to be present in the main module already.
        const bool ok = module.exec(
            QStringLiteral("import datetime\n"
                           "_vornui_farm_error = ''\n"
                           "try:\n"
                           "    jobinfo = vn.jobinfo(id=_vornui_job_id)[0];jobinfo['lastupdate'] = "
                           "str(datetime.datetime.fromtimestamp(jobinfo['lastupdate']))\n"
                           "except vn.VnError as error:\n"
                           "    _vornui_farm_error = str(error) or 'no answer'\n"
                           "    raise\n"),
            QStringLiteral("<job details>"));
        // Read while the evaluation lock is still held; after its release the next task resets
        // these variables.
        const QString farmError = module.text(QStringLiteral("_vornui_farm_error"));
        const QVariantMap information = ok ? module.map(QStringLiteral("jobinfo")) : QVariantMap();
        postToPanes(
            window, [generation, ok, farmError, information, asked, jobId](DetailPanes* window) {
                if (generation != window->m_detailsGeneration)
                    return; // another job was selected meanwhile
                // There are three outcomes: a farm error names the supervisor and the reason, a
                // failure of another kind clears the pane, and success lists the fields.
                if (!farmError.isEmpty()) {
                    QString who = asked;
                    who[0] = who[0].toUpper();
                    widget::showSections(
                        window->m_jobInternalDetailsText,
                        {{QStringLiteral("%1 did not answer about job %2").arg(who).arg(jobId),
                          {{QStringLiteral("Reason"), farmError}}}});
                } else if (!ok) {
                    window->m_jobInternalDetailsText->clear();
                } else {
                    widget::showSections(window->m_jobInternalDetailsText,
                                         {{QString(), rowsFromMap(detailsRows(information))}});
                }
                emit window->jobInformationShown(jobId, farmError.isEmpty());
            });
    });
}

// The common path of selecting, reloading and refreshing. The job passed in is the list's own
// record and is completed in place, so it must not be null. The optional callback runs on the GUI
// thread once the panes are filled, and does not run if a newer load has started.
void DetailPanes::loadAndShowJob(const JobPtr& job, std::function<void()> then)
{
    // The full record (work, instances, callbacks, package) comes from the farm on the pool;
    // the panes follow when it is in, or when the farm did not answer, the latest job only.
    const quint64 generation = ++m_fullJobGeneration;
    // Set before the reply is in, so a second click on the same job counts as a reselection in
    // selectJob and does not start another load.
    m_currentJob = job;
    // The details need only the id: they are asked for at once, beside the full record.
    showJobInformation(job);
    // Tells updateJobsTree, which runs when the record arrives, that the details were already
    // requested.
    m_detailsAskedFor = job->numericId;
    const int jobId = job->numericId;
    QPointer<DetailPanes> window(this);
    QtConcurrent::run([window, jobId, generation, job, then] {
        // A null result means that the farm did not answer; the job then keeps what the list knows
        // of it, and the panes say so.
        const std::shared_ptr<const type::VornJob> full = fetchFullJob(jobId);
        postToPanes(window, [generation, job, full, then](DetailPanes* window) {
            if (generation != window->m_fullJobGeneration)
                return;
            // The record is completed here and not in the pool task because the GUI thread reads
            // it elsewhere. This has to come before updateJobsTree, which shows the completed
            // fields.
            applyFullJob(job, full);
            window->updateJobsTree(job);
            if (!full)
                window->showJobUnanswered(job->numericId);
            if (then)
                then();
        });
    });
}

// Finds or creates the cached log of one job and stream. The caller has to hold historyLock, since
// two threads could otherwise both miss the entry and add it twice. A failed check leaves by an
// exception, which readLogOnPool catches.
std::shared_ptr<cache::pack::LogCacheable>
DetailPanes::jobLogCache(const JobPtr& job, const model::JobHistory& history, int stream)
{
    exception::assertCondition(job != nullptr, kSource, __LINE__, QStringLiteral("Invalid job"));
    const QString category = cache::pack::LogCacheable::cacheCategory();
    // Job 42 gives the keys "42-stdout" and "42-stderr".
    const QString name = QStringLiteral("%1-%2").arg(job->numericId).arg(streamName(stream));
    std::shared_ptr<cache::ICacheable> entry;
    if (cache::CacheManager::contains(category, name)) {
        entry = cache::CacheManager::get(category, name);
    } else {
        entry = std::make_shared<cache::pack::LogCacheable>(job, history, stream);
        cache::CacheManager::add(category, name, entry);
    }
    exception::assertCondition(entry != nullptr, kSource, __LINE__,
                               QStringLiteral("Invalid cache"));
    // The cache stores entries by a general interface, so the type is confirmed before the entry
    // is used as a log.
    auto log = std::dynamic_pointer_cast<cache::pack::LogCacheable>(entry);
    exception::assertCondition(log != nullptr, kSource, __LINE__,
                               QStringLiteral("Invalid log cache"));
    // An entry found in the cache may carry the history of an earlier request; it gets the current
    // one each time.
    log->setHistory(history);
    return log;
}

// Loads the log of one instance, or passes instance id 0 if none is given. The generation is
// counted per stream, so a request for stdout leaves one for stderr valid.
void DetailPanes::showJobLog(const JobPtr& job,
                             const std::shared_ptr<model::InstanceItem>& instance, LogStream stream)
{
    const quint64 generation = ++m_logGenerations[stream];
    const model::JobHistory history = jobHistory();
    const int instanceId = instance ? instance->id() : 0;
    readLogOnPool(
        job, history, stream,
        [instanceId](cache::pack::LogCacheable& log) { return log.getInstanceLog(instanceId); },
        [stream, generation, job, instance](DetailPanes* window, const QStringList& lines) {
            window->deliverJobLog(stream, generation, job, instance, lines);
        });
}

// The common path of job and work logs. The read function runs on a pool thread and must not touch
// widgets; the deliver function runs on the GUI thread and has to compare the generation itself,
// as nothing here does.
void DetailPanes::readLogOnPool(const JobPtr& job, const model::JobHistory& history,
                                LogStream stream,
                                std::function<QStringList(cache::pack::LogCacheable&)> read,
                                std::function<void(DetailPanes*, const QStringList&)> deliver)
{
    QPointer<DetailPanes> window(this);
    QtConcurrent::run(
        [window, job, history, stream, read = std::move(read), deliver = std::move(deliver)] {
            QStringList lines;
            try {
                std::shared_ptr<cache::pack::LogCacheable> entry;
                {
                    // The lock covers the cache look-up only. Reading may wait for the farm, and
                    // the GUI thread takes this same lock in jobHistory, so holding it during the
                    // read would freeze the window.
                    QMutexLocker locker(&historyLock());
                    entry = jobLogCache(job, history, stream);
                }
                lines = read(*entry);
            } catch (const std::exception&) {
                return; // reported by the check; the pane keeps its lines
            }
            postToPanes(window, [deliver, lines](DetailPanes* window) { deliver(window, lines); });
        });
}

void DetailPanes::deliverJobLog(LogStream stream, quint64 generation, const JobPtr& job,
                                const std::shared_ptr<model::InstanceItem>& instance,
                                const QStringList& lines)
{
    if (generation != m_logGenerations[stream])
        return; // a newer request of this pane owns it
    m_logPanes[stream]->setLines(lines);
    // The target is shared by both streams, and it is set on delivery rather than on request, so a
    // refresh repeats what is really on show.
    setLogTarget(job, instance);
    // The pane has its lines now, so opening its dock again does not trigger another load.
    m_staleLogJobs[stream].reset();
    if (stream == StdoutStream)
        emit stdoutLogCacheFinished(lines);
    else
        emit stderrLogCacheFinished(lines);
}

// Shows the log a frame left in the last instance listed for it in the stored history: with
// instances 3 and 7 the log of 7 is read.
void DetailPanes::showWorkLog(const JobPtr& job, const std::shared_ptr<model::FrameItem>& frame,
                              LogStream stream)
{
    if (!frame)
        return;
    // An instance log still on its way must not replace this one.
    const quint64 generation = ++m_logGenerations[stream];
    const model::JobHistory history = jobHistory();
    const QList<int> instances = history.getWorkInstances(frame->name());
    const int last = instances.isEmpty() ? -1 : instances.last();
    // An empty list gives -1. The delivery is then made directly with no lines, which empties the
    // pane at once instead of leaving the previous frame's log in it.
    if (last < 0 || !job) {
        // A work that never ran has no log to ask the farm for.
        deliverWorkLog(stream, generation, job, frame, {});
        return;
    }
    readLogOnPool(
        job, history, stream,
        [work = frame->name(), last](cache::pack::LogCacheable& log) {
            return log.getWorkLog(work, last);
        },
        [stream, generation, job, frame](DetailPanes* window, const QStringList& lines) {
            window->deliverWorkLog(stream, generation, job, frame, lines);
        });
}

void DetailPanes::deliverWorkLog(LogStream stream, quint64 generation, const JobPtr& job,
                                 const std::shared_ptr<model::FrameItem>& frame,
                                 const QStringList& lines)
{
    if (generation != m_logGenerations[stream])
        return;
    m_logPanes[stream]->setLines(lines);
    m_logJob = job;
    // Job, instance and frame describe one target. With a frame set the instance is cleared, and
    // setLogTarget does the reverse, so refreshLog can tell the two kinds of log apart.
    m_logInstance.reset();
    m_logFrame = frame;
    // The end of a work's log is brought into view only in a pane that can be seen.
    if (isShown(m_logPanes[stream]))
        m_logPanes[stream]->scrollToBottom();
    emit workLogShown(stream);
}

void DetailPanes::setLogTarget(const JobPtr& job,
                               const std::shared_ptr<model::InstanceItem>& instance)
{
    m_logJob = job;
    m_logInstance = instance;
    m_logFrame.reset();
}

// Repeats the request behind the log on show. The frame is tested first, because a null instance
// is a valid target that stands for the whole job.
void DetailPanes::refreshLog(LogStream stream)
{
    if (!m_logJob)
        return;
    if (m_logFrame)
        showWorkLog(m_logJob, m_logFrame, stream);
    else
        showJobLog(m_logJob, m_logInstance, stream);
}

void DetailPanes::refreshJobsUI()
{
    ui::util::WaitCursorGuard wait;
    if (m_logJob) {
        refreshLog(StderrStream);
        refreshLog(StdoutStream);
    }
    updateJobListRows();
    // Runs the pending events before returning, repaints included. Other handlers and queued
    // replies can run inside this call, so the panes may have changed when it returns.
    QCoreApplication::processEvents();
}

// The mark is left in place here and cleared by deliverJobLog, so a read that fails is tried again
// the next time the dock opens.
void DetailPanes::catchUpLog(LogStream stream)
{
    if (m_staleLogJobs[stream])
        showJobLog(m_staleLogJobs[stream], nullptr, stream);
}

// Gives both log panes the current bookmark and ignore patterns. The two preferences are read
// without asking whether they exist, so they have to be registered before this runs.
void DetailPanes::applyLogRegexes()
{
    const QStringList bookmarks =
        config::ConfigManager::get(UI_OUTPUT_REGEXES)->value().toStringList();
    const QStringList ignores =
        config::ConfigManager::get(UI_OUTPUT_REGEXES_IGNORE)->value().toStringList();
    for (widget::BookmarkText* pane : m_logPanes) {
        if (!pane)
            continue; // before set-up
        // The old patterns are removed first, or a repeated call would add the same ones again.
        // Processing comes last, when both lists are complete.
        pane->clearRegexes();
        for (const QString& pattern : bookmarks)
            pane->addBookmarkRegex(QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp));
        for (const QString& pattern : ignores)
            pane->addIgnoreRegex(QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp));
        pane->processRegexes();
    }
}

void DetailPanes::scrollVisibleLogsToBottom()
{
    for (widget::BookmarkText* pane : m_logPanes) {
        if (isShown(pane))
            pane->scrollToBottom();
    }
}

// Makes the frame the current one and loads both of its logs.
void DetailPanes::frameSelected(const QModelIndex& index)
{
    // The tree shows its rows through a proxy, so a row in the view need not be the same row in
    // the frame model; the index is mapped back first. An index without a frame behind it is
    // ignored.
    const QModelIndex source =
        TreeMenus::itemIndexFromProxyIndex(m_form->framesTree->model(), index);
    const auto frame = model::DataModelManager::frameModel()->item(source);
    if (!frame)
        return;
    const JobPtr job = model::DataModelManager::currentJob();
    model::DataModelManager::setCurrentFrame(frame);
    showWorkLog(job, frame, StdoutStream);
    showWorkLog(job, frame, StderrStream);
    QTimer::singleShot(1, this, [this] { emit frameSelectionChanged(); });
}

void DetailPanes::instanceSelected(const QModelIndex& index)
{
    const QModelIndex source =
        TreeMenus::itemIndexFromProxyIndex(m_form->instancesTree->model(), index);
    if (auto instance = model::DataModelManager::instanceModel()->item(source))
        instanceSelected(instance);
}

// Callers that hold the item itself come in here; the overload for a tree index filters out rows
// without an item, while a null passed directly fails the check.
void DetailPanes::instanceSelected(const std::shared_ptr<model::InstanceItem>& instance)
{
    exception::assertCondition(instance != nullptr, kSource, __LINE__,
                               QStringLiteral("Invalid instance item"));
    const JobPtr job = model::DataModelManager::currentJob();
    if (!job)
        return; // an instance row left over from no job: nothing to show
    showInstanceHistory(instance);
    model::DataModelManager::setCurrentInstance(instance);
    showJobLog(job, instance, StderrStream);
    showJobLog(job, instance, StdoutStream);
    scrollVisibleLogsToBottom();
    QTimer::singleShot(1, this, [this] { emit instanceSelectionChanged(); });
}

bool DetailPanes::runningInstanceSelected(const QModelIndex& index) const
{
    // The tree is looked up by object name on each call, as it belongs to another pane. If it does
    // not exist, or has no selection model, the answer is false.
    const auto* tree = m_window->findChild<QTreeView*>(QStringLiteral("runningInstancesTree"));
    return tree && tree->selectionModel() && tree->selectionModel()->isSelected(index);
}

void DetailPanes::updateFramesTree()
{
    QTreeView* tree = m_form->framesTree;
    if (!tree->model())
        return;
    // The image pane is told first that the rows behind its pictures have been replaced, before
    // the tree is measured again.
    if (m_frameImages)
        m_frameImages->framesRepopulated();
    tree->viewport()->update();
    for (int column = 0; column < tree->model()->columnCount(); ++column) {
        tree->resizeColumnToContents(column);
        // Adds 20 pixels to the width the contents need, so a column measured at 80 becomes 100
        // wide.
        tree->setColumnWidth(column, tree->columnWidth(column) + 20);
    }
}

// Repaints the rows and fits each column to its contents, without the extra margin of the frames
// tree.
void DetailPanes::updateInstancesTree()
{
    QTreeView* tree = m_form->instancesTree;
    if (!tree->model())
        return;
    tree->viewport()->update();
    for (int column = 0; column < tree->model()->columnCount(); ++column)
        tree->resizeColumnToContents(column);
}

void DetailPanes::showWorkerProperties(const std::shared_ptr<type::VornWorker>& worker)
{
    // A closed dock costs no work. Nothing is remembered for later either, so the caller has to
    // pass the worker again once the dock is open.
    if (worker && m_form->hostPropertiesDock->isVisible())
        widget::showSections(m_hostPropertiesWidget, workerPropertySections(worker));
}

// Runs at installation and on each change of the preference. Switching it off adds no task and
// removes none; refreshLogsTask tests the preference again for that reason.
void DetailPanes::applyLogRefresh(config::IConfig* preference)
{
    if (!preference->value().toBool() ||
        !config::ConfigManager::contains(VORN_AUTO_REFRESH_LOG_INTERVAL))
        return;
    const double minutes =
        config::ConfigManager::get(VORN_AUTO_REFRESH_LOG_INTERVAL)->value().toDouble();
    // Minutes become milliseconds: 0.5 gives 30000. The limit is applied while the value is still
    // a double, because converting one beyond the int range is undefined; 40000 minutes would be
    // 2400000000 ms and is cut to 2147483647.
    const int intervalMs = int(qMin(minutes * 60000.0, double(std::numeric_limits<int>::max())));
    if (intervalMs <= 0)
        return; // a zero interval would ask the supervisor for the logs without pause
    // The manager's timer may fire on any thread; the panes are only touched on the window's.
    QPointer<DetailPanes> window(this);
    // The task is registered under the area and key of the preference, and the interval is the one
    // read just above.
    process::BackgroundProcessManager::addTask(
        VORN_AUTO_REFRESH_LOGS.area, VORN_AUTO_REFRESH_LOGS.key,
        [window] { postToPanes(window, [](DetailPanes* window) { window->refreshLogsTask(); }); },
        intervalMs);
}

void DetailPanes::refreshLogsTask()
{
    // The manager keeps a task once added; switching the preference off stops its effect.
    if (!config::ConfigManager::get(VORN_AUTO_REFRESH_LOGS)->value().toBool())
        return;
    refreshLog(StdoutStream);
    refreshLog(StderrStream);
}

void DetailPanes::applyLogFont(const QFont& fixed, int size)
{
    for (QWidget* pane : {m_form->stdoutBookmarkText, m_form->stderrBookmarkText}) {
        pane->setFont(fixed);
        // A form widget that is not a BookmarkText, such as a placeholder before set-up, gets the
        // font but no separate size.
        if (auto* text = qobject_cast<widget::BookmarkText*>(pane))
            text->setFontSize(size);
    }
    // The detail panes take their fonts when they are filled: fill them again.
    if (const JobPtr job = m_currentJob)
        QTimer::singleShot(1000, this, [this, job] { updateJobsTree(job); });
}

double DetailPanes::averageWorkTime(const type::VornJob& job)
{
    // Work items when the job has them, its instances otherwise.
    if (job.todo > 0)
        return averageOf(job.agenda, job.todoTally.complete);
    return averageOf(job.subJobs, job.cpusTally.complete);
}

// Builds the text of the properties pane. It also writes the average and the ETA into the record
// it is given, so a pool thread has to pass a private copy.
QString DetailPanes::jobInformationText(type::VornJob& job)
{
    // Stored before etaOf is called, so the record it receives already carries the new average.
    job.averageTime = averageWorkTime(job);
    job.eta = type::list::etaOf(job);
    const QString list = QStringLiteral(", ");
    QStringList reservations;
    // Each reservation becomes key=value, so two of them read like "a=1, b=2" once joined.
    for (auto it = job.reservations.cbegin(); it != job.reservations.cend(); ++it)
        reservations.append(QStringLiteral("%1=%2").arg(it.key(), it.value()));

    QStringList lines{QStringLiteral("Job ID: %1").arg(job.numericId),
                      QStringLiteral("Status: %1").arg(job.status)};
    // The reason is listed for a pending job only; for other states the two lines are left out.
    if (job.status == QLatin1String("pending"))
        lines << QStringLiteral("Pending Reason:") << job.reason;
    // Each empty string becomes a blank line that separates one block of the text from the next.
    lines << QString() << QStringLiteral("Job Times")
          << QStringLiteral("Submitted: %1").arg(job.timeSubmit.toString(Qt::TextDate))
          << QStringLiteral("Started: %1").arg(job.timeStart.toString())
          << QStringLiteral("ETA: %1").arg(model::etaText(job.eta))
          << QStringLiteral("Completed: %1").arg(job.timeComplete.toString())
          << QStringLiteral("Average Frame: %1").arg(job.averageTime) << QString()
          << QStringLiteral("Basic Job Properties") << QStringLiteral("Name: %1").arg(job.name)
          << QStringLiteral("Priority: %1").arg(job.priority)
          << QStringLiteral("User: %1").arg(job.user) << QStringLiteral("Range: %1").arg(job.range)
          << QStringLiteral("Prototype: %1").arg(job.prototype)
          << QStringLiteral("Max Instances: %1").arg(job.maxCpus)
          << QStringLiteral("Tasks / Frames: %1 (%2 complete)")
                 .arg(job.todoTally.total)
                 .arg(job.todoTally.complete)
          << QString() << QStringLiteral("Worker Selection Properties")
          << QStringLiteral("Hosts: %1").arg(job.hosts.join(list))
          << QStringLiteral("Groups: %1").arg(job.groups.join(list))
          << QStringLiteral("OmitHosts: %1").arg(job.omitHosts.join(list))
          << QStringLiteral("OmitGroups: %1").arg(job.omitGroups.join(list))
          << QStringLiteral("Cluster: %1").arg(job.cluster)
          << QStringLiteral("Requirements: %1").arg(job.requirements)
          << QStringLiteral("Reservations: %1").arg(reservations.join(list))
          << QStringLiteral("Restrictions: %1").arg(job.restrictions);
    return lines.join(QLatin1Char('\n'));
}

// Formats the job's property text on the pool and hands it to the pane through vnjobsFinished. Its
// generation is separate from that of the full record, so a new text request does not cancel a
// running load.
void DetailPanes::startJobInformationTask(const JobPtr& job)
{
    if (!job)
        return;
    const quint64 generation = ++m_jobTextGeneration;
    // The lists go on changing the job on the GUI thread; the pool reads a copy (its
    // containers are shared, so the copy is cheap).
    auto copy = std::make_shared<type::VornJob>(*job);
    QPointer<DetailPanes> target(this);
    // Both records are captured: the copy is read and changed on the pool, while the original is
    // only carried along for the GUI thread.
    QtConcurrent::run([target, job, copy, generation] {
        const QString text = jobInformationText(*copy);
        const double average = copy->averageTime;
        postToPanes(target, [job, generation, text, average](DetailPanes* window) {
            if (generation != window->m_jobTextGeneration)
                return; // another job was selected meanwhile
            // The average goes back into the shared record first, so that the list row updated
            // next and the pane's text agree on it.
            job->averageTime = average;
            window->updateJobListRows(job);
            emit window->vnjobsFinished(text);
        });
    });
}

} // namespace ui::window
