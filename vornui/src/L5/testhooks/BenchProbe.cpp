/*
 * Measures a start and a scripted session from inside the process and writes the figures as JSON.
 * A 10 ms timer moves through the phases Loading, Painting, Settling, Feed, Filter, Burst, Select
 * and Done, while an application-wide event filter notices paints and slow events. Timings are
 * mostly opened by the tick and closed by afterPaint(), and the two sides agree through m_phase
 * and the flags for an awaited paint. Without a feed time the Feed phase is left out; without a
 * filter text Filter, Burst and Select are. finish() writes the last report and ends the program.
 */
#include "testhooks/BenchProbe.h"

#include "listdata/ListSource.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "supervisor/JobRecordReply.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <numeric>
#include <unistd.h>

namespace app {

namespace {

// Also the yardstick for stalls: time beyond this between two ticks counts as lateness.
constexpr int kProbeTickMs = 10;
constexpr double kSlowEventMs = 50;
// Keeps the report bounded: once the list is full, further slow events are not recorded.
constexpr int kMostSlowEvents = 200;
constexpr int kFeedRssEveryMs = 5000;
// The burst: its first key, then 110 ms on a key every 30 ms for 2 s, each while the filter pass
// of the key before runs; a minute at most for all of it.
constexpr qint64 kBurstAfterFirstMs = 110;
constexpr qint64 kBurstEveryMs = 30;
constexpr qint64 kBurstForMs = 2000;
constexpr qint64 kBurstLimitMs = 60000;

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Resident memory after handing freed heap back, as the stock side of the benchmark measures it.
double residentMb(bool trim = true)
{
    // Trimming changes the heap it measures and takes time, so callers that want the figure as it
    // stands pass false.
    if (trim)
        malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the number of resident pages: 25600 pages of 4096 bytes give
    // 100. A missing field converts to 0.
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentile(QVector<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, int(share * values.size())));
}

// An empty series gives zeros throughout, so only the sample count tells it from a series of real
// zeros.
QJsonObject spread(const QVector<double>& values)
{
    const double sum = std::accumulate(values.cbegin(), values.cend(), 0.0);
    return {{QStringLiteral("samples"), values.size()},
            {QStringLiteral("mean_ms"), values.isEmpty() ? 0.0 : sum / values.size()},
            {QStringLiteral("p50_ms"), percentile(values, 0.5)},
            {QStringLiteral("p99_ms"), percentile(values, 0.99)},
            {QStringLiteral("max_ms"), percentile(values, 1.0)}};
}

// Counts only rows without children, at any depth: two groups with 3 and 2 jobs give 5, not 7.
int leafRows(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    int count = 0;
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        count += model->hasChildren(index) ? leafRows(model, index) : 1;
    }
    return count;
}

} // namespace

void BenchProbe::armFromEnvironment()
{
    const QString report =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORN_BENCH_REPORT"));
    // The probe makes the application object its parent, which later deletes it. The application
    // therefore has to exist before this is called.
    if (!report.isEmpty())
        new BenchProbe(report);
}

BenchProbe::BenchProbe(const QString& reportPath)
    : QObject(qApp)
    , m_reportPath(reportPath)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A missing or unreadable number converts to 0 and is raised to 1, so an empty list never
    // counts as loaded.
    m_expectedJobs = std::max(1, environment.value(QStringLiteral("VORN_BENCH_JOBS")).toInt());
    m_settleMs =
        environment.value(QStringLiteral("VORN_BENCH_SETTLE_MS"), QStringLiteral("2000")).toInt();
    m_feedSeconds =
        environment.value(QStringLiteral("VORN_BENCH_FEED_SECONDS"), QStringLiteral("60")).toInt();
    m_filterText = environment.value(QStringLiteral("VORN_BENCH_FILTER"));
    m_report.insert(QStringLiteral("start_ms"), double(wallMs()));
    m_report.insert(QStringLiteral("rss_start_mb"), residentMb());

    m_ticker = new QTimer(this);
    // A coarser timer may drift by itself, and that drift would be recorded as stall time.
    m_ticker->setTimerType(Qt::PreciseTimer);
    m_ticker->setInterval(kProbeTickMs);
    connect(m_ticker, &QTimer::timeout, this, &BenchProbe::onTick);
    m_ticker->start();
    // Both clocks run before the event filter is installed, because the filter reads m_sinceEvent
    // on its very first call.
    m_sinceTick.start();
    m_sinceEvent.start();
    qApp->installEventFilter(this);
    m_inPhase.start();
}

BenchProbe::~BenchProbe()
{
    // Destroying a std::thread that is still joinable terminates the process. Joining waits until
    // the remaining keys have been posted.
    if (m_burstPoster.joinable())
        m_burstPoster.join();
}

BenchProbe::Stalls& BenchProbe::stallsOf(Phase phase)
{
    switch (phase) {
    case Phase::Burst:
        return m_burstStalls;
    case Phase::Feed:
        return m_feedStalls;
    case Phase::Filter:
    case Phase::Done:
        return m_filterStalls;
    case Phase::Select:
        return m_selectStalls;
    // Loading and Painting end up here and together form the start-up series.
    default:
        return m_startupStalls;
    }
}

QJsonObject BenchProbe::Stalls::summary() const
{
    QJsonObject summary = spread(lateMs);
    // Lateness is already net of the tick interval, so this counts gaps of more than 60 ms between
    // two ticks.
    summary.insert(
        QStringLiteral("over_50ms"),
        int(std::count_if(lateMs.cbegin(), lateMs.cend(), [](double late) { return late > 50; })));
    return summary;
}

// A blocked event loop delays this tick, which is how stalls are found: a gap of 35 ms is 25 ms
// late, and an early tick counts as 0. The lateness is booked before the switch below can change
// the phase, so it goes to the phase in which it arose.
void BenchProbe::onTick()
{
    const double sinceLast = m_sinceTick.nsecsElapsed() / 1e6;
    m_sinceTick.restart();
    // Settling is neither start-up nor feed: the worker list loads then.
    if (m_phase != Phase::Settling)
        stallsOf(m_phase).lateMs.append(std::max(0.0, sinceLast - kProbeTickMs));

    switch (m_phase) {
    case Phase::Loading:
        // findDocks() is called only until it succeeds once; after that m_jobs is set and the list
        // alone is tested.
        if ((m_jobs || findDocks()) && jobListLoaded()) {
            m_report.insert(QStringLiteral("rows_ms"), double(wallMs()));
            // The rows may already have been painted, so a new paint is requested; without one,
            // Painting might never end. update() only schedules it, so the phase is entered before
            // the paint arrives.
            m_jobs->treeView()->viewport()->update();
            enterPhase(Phase::Painting);
        }
        break;
    case Phase::Settling:
        if (m_inPhase.elapsed() >= m_settleMs && !anyFetchPending()) {
            if (m_feedSeconds > 0)
                enterPhase(Phase::Feed);
            else
                enterPhase(m_filterText.isEmpty() ? Phase::Done : Phase::Filter);
        }
        break;
    case Phase::Feed:
        // Untrimmed, so that the sample costs the loop nothing worth a stall.
        if (m_inPhase.elapsed() >= qint64(m_feedRss.size()) * kFeedRssEveryMs)
            m_feedRss.append(residentMb(false));
        if (m_inPhase.elapsed() >= qint64(m_feedSeconds) * 1000) {
            // What a user sees, then what is in use.
            m_report.insert(QStringLiteral("rss_after_feed_untrimmed_mb"), residentMb(false));
            m_report.insert(QStringLiteral("rss_after_feed_mb"), residentMb());
            enterPhase(m_filterText.isEmpty() ? Phase::Done : Phase::Filter);
        }
        break;
    case Phase::Filter:
        // One key at a time: the next is sent only after the paint that belongs to the previous
        // one.
        if (!m_waitingForPaint)
            typeNextKey();
        break;
    case Phase::Burst:
        burstTick();
        break;
    case Phase::Select:
        selectJob();
        break;
    default:
        break;
    }
    // Tested after the switch, so a phase that ends the run is finished within the same tick.
    if (m_phase == Phase::Done)
        finish();
}

void BenchProbe::enterPhase(Phase phase)
{
    m_phase = phase;
    // Limits and waiting times inside a phase are measured from this moment.
    m_inPhase.restart();
    if (phase == Phase::Feed)
        m_report.insert(QStringLiteral("feed_start_ms"), double(wallMs()));
}

// Tried on every tick until a top-level window holds both the job dock and the supervisor client.
// The client is only looked for, not used.
bool BenchProbe::findDocks()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* jobs =
            top->findChild<ui::widget::CustomModelViewDock*>(QStringLiteral("MainCustomJobDock"));
        auto* client = top->findChild<proxy::VornSupervisorProxyClient*>();
        if (!jobs || !client)
            continue;
        m_jobs = jobs;
        m_search = jobs->findChild<QLineEdit*>(QStringLiteral("searchText"));
        // Grouped as a user who keeps a preset by these levels sees it, before rows arrive.
        const QString levels = QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("VORN_BENCH_LEVELS"), QStringLiteral("User"));
        // "User,Show" gives two levels. An empty value gives none, and jobListLoaded() then
        // accepts a flat list.
        jobs->setLevels(levels.split(QLatin1Char(','), Qt::SkipEmptyParts));
        m_report.insert(QStringLiteral("dock_ms"), double(wallMs()));
        connect(jobs, &ui::widget::CustomModelViewDock::updateReady, this, [this] {
            // Only the first update is kept; later ones must not overwrite the time of the first
            // fetch.
            if (!m_report.contains(QStringLiteral("fetched_ms")))
                m_report.insert(QStringLiteral("fetched_ms"), double(wallMs()));
        });
        // Connected after the dock's own connection to the job list source: the batch is in
        // the dock's model when this runs.
        connect(listdata::ListSource::jobs(), &listdata::ListSource::changed, this,
                [this](const type::VornItemModelData& updated) { recordBatch(updated); });
        return true;
    }
    return false;
}

bool BenchProbe::anyFetchPending() const
{
    // Looks at the docks of the whole window, not just the job list, so that other lists still
    // loading do not disturb the next phase.
    const auto docks = m_jobs->window()->findChildren<ui::widget::CustomModelViewDock*>();
    return std::any_of(docks.cbegin(), docks.cend(),
                       [](const auto* dock) { return dock->fetchPending(); });
}

bool BenchProbe::jobListLoaded() const
{
    if (!m_jobs || m_jobs->fetchPending() || !m_jobs->itemModel() || !m_jobs->treeModel())
        return false;
    const auto& tree = *m_jobs->treeModel();
    // With levels set, the first top row must have children, so a tree not yet grouped does not
    // pass. On an empty tree the index is invalid and stands for the root, which is why the row
    // count is tested as well.
    const bool grouped = m_jobs->currentLevels().isEmpty() || tree.hasChildren(tree.index(0, 0));
    return m_jobs->itemModel()->rowCount() >= m_expectedJobs && tree.rowCount() > 0 && grouped;
}

// Runs before an event is delivered, so the time since the previous call belongs to the previous
// event: if one arrives at 0 ms and the next at 80 ms, the 80 ms are listed under the first. The
// event itself is passed on unchanged.
bool BenchProbe::eventFilter(QObject* watched, QEvent* event)
{
    // The event before a long quiet took that long (or a nested loop did).
    const double quietMs = m_sinceEvent.nsecsElapsed() / 1e6;
    m_sinceEvent.restart();
    // The probe's own timer sends an event about every 10 ms, so an idle loop does not look slow.
    // m_lastClass is null until a first event has been seen.
    if (quietMs > kSlowEventMs && m_lastClass && m_phase != Phase::Loading &&
        m_phase != Phase::Settling && m_slowEvents.size() < kMostSlowEvents) {
        m_slowEvents.append(QJsonArray{double(wallMs()), quietMs, m_lastType,
                                       QLatin1String(m_lastClass), m_lastName});
    }
    m_lastType = int(event->type());
    // The class name points into static data and outlives the object, while the object name is
    // kept as a string of its own. The receiver may be gone when the entry is written.
    m_lastClass = watched->metaObject()->className();
    m_lastName = watched->objectName();

    // The fixed part of a start ends with the main window's first paint.
    if (event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched) &&
        !m_report.contains(QStringLiteral("window_shown_ms")))
        m_report.insert(QStringLiteral("window_shown_ms"), double(wallMs()));
    if (m_phase == Phase::Burst && m_search && watched == m_search) {
        if (event->type() == QEvent::KeyPress) {
            ++m_burstPressed;
        } else if (event->type() == QEvent::Paint) {
            // Every key taken in since the last paint shows now.
            const qint64 now = wallMs();
            // One paint can show several keys. Keys due at 110 and 140 and painted at 150 give 40
            // and 10. Counting from the due time includes the wait in the event queue.
            for (; m_burstEchoed < m_burstPressed && m_burstEchoed < m_burstKeys.size();
                 ++m_burstEchoed)
                m_burstEchoMs.append(double(now - m_burstKeys.at(m_burstEchoed).dueMs));
        }
    }
    if (event->type() == QEvent::Paint && m_jobs && watched == m_jobs->treeView()->viewport() &&
        (m_phase == Phase::Painting || (m_phase == Phase::Filter && m_waitingForPaint) ||
         (m_phase == Phase::Burst && m_burstPaintAsked && m_burstFilteredMs < 0))) {
        // Once this paint and the flush that follows it are done.
        QTimer::singleShot(0, this, &BenchProbe::afterPaint);
    }
    return QObject::eventFilter(watched, event);
}

// Several paints can queue several calls, and the phase may have moved on in between. Each branch
// therefore tests the state again, and a surplus call does nothing.
void BenchProbe::afterPaint()
{
    if (m_phase == Phase::Painting) {
        m_report.insert(QStringLiteral("shown_ms"), double(wallMs()));
        m_report.insert(QStringLiteral("reply_received_ms"),
                        double(util::JobRecordReply::largestReplyReceivedMs()));
        m_report.insert(QStringLiteral("reply_records_decode_ms"),
                        double(util::JobRecordReply::largestReplyDecodeMs()));
        // The untrimmed figure has to come first, because the next call hands free heap back and
        // would lower it.
        m_report.insert(QStringLiteral("rss_shown_untrimmed_mb"), residentMb(false));
        m_report.insert(QStringLiteral("rss_shown_mb"), residentMb());
        m_report.insert(QStringLiteral("job_rows"), m_jobs->itemModel()->rowCount());
        m_report.insert(QStringLiteral("top_rows"), m_jobs->treeModel()->rowCount());
        // A first report right after the start, so these figures exist even if a later phase never
        // completes.
        writeReport();
        enterPhase(Phase::Settling);
    } else if (m_phase == Phase::Burst && m_burstPaintAsked && m_burstFilteredMs < 0) {
        // A negative value means not yet measured; setting it also stops further paints from being
        // timed.
        m_burstFilteredMs = double(wallMs() - m_burstKeys.last().dueMs);
    } else if (m_phase == Phase::Filter && m_waitingForPaint) {
        // Two kinds of wait end here: the one for the filtered list, timed once from the last
        // typed key, and the one for the repaint after a single key.
        if (m_filterPaintAsked && m_filterAppliedMs < 0) {
            m_filterAppliedMs = double(wallMs() - m_keySentMs);
            m_report.insert(QStringLiteral("filter_applied_ms"), m_filterAppliedMs);
        } else {
            m_keystrokeMs.append(double(wallMs() - m_keySentMs));
        }
        m_waitingForPaint = false;
    }
}

void BenchProbe::recordBatch(const type::VornItemModelData& data)
{
    if (m_phase != Phase::Feed)
        return;
    const qint64 now = wallMs();
    ++m_feedMessages;
    m_feedRecords += data.size();
    for (const type::VornItemData& item : data) {
        // The farm stamps a churned job's change to the millisecond, never on a whole second.
        if (!item.element || !item.element->lastUpdate.isValid())
            continue;
        const qint64 changed = item.element->lastUpdate.toMSecsSinceEpoch();
        if (changed % 1000 == 0)
            continue;
        // The difference between two wall clocks: the one that stamped the change and the one read
        // here.
        m_lagMs.append(double(now - changed));
        m_changes.append({item.element->numericId, changed, now});
    }
}

// Types the filter text and erases it again, one key per call. For "abc", calls 0 to 2 type and 3
// to 5 send Backspace; before the first Backspace the filtered list is awaited and counted. After
// the last key the figures are stored and the burst begins.
void BenchProbe::typeNextKey()
{
    const int length = m_filterText.size();
    if (!m_search || m_keysTyped >= 2 * length) {
        // This part can run on several ticks while the cleared filter is awaited; each insert
        // replaces the same entry.
        QJsonObject filter = spread(m_keystrokeMs);
        filter.insert(QStringLiteral("text"), m_filterText);
        QJsonArray keys;
        for (double ms : qAsConst(m_keystrokeMs))
            keys.append(ms);
        filter.insert(QStringLiteral("keystrokes"), keys);
        m_report.insert(QStringLiteral("filter"), filter);
        // The cleared text filters after its pause too.
        if (!m_jobs->filterModel()->filterRegExp().pattern().isEmpty())
            return;
        startBurst();
        return;
    }
    if (m_keysTyped == length && !m_report.contains(QStringLiteral("rows_filtered"))) {
        // Typing filters once it pauses: from the last key to the filtered list painted.
        if (!m_filterPaintAsked) {
            // The first visits wait for the filter to take the whole text, then ask for a paint,
            // which afterPaint() times. The visit after that paint counts the rows and goes on to
            // the first Backspace. No key is sent in between, so m_keySentMs still belongs to the
            // last typed one.
            if (m_jobs->filterModel()->filterRegExp().pattern() != m_filterText)
                return;
            m_filterPaintAsked = true;
            m_waitingForPaint = true;
            m_jobs->treeView()->viewport()->update();
            return;
        }
        m_report.insert(QStringLiteral("rows_filtered"), leafRows(m_jobs->treeView()->model()));
    }
    const bool typing = m_keysTyped < length;
    const QChar character = typing ? m_filterText.at(m_keysTyped) : QChar();
    const int key = typing ? int(character.toUpper().unicode()) : int(Qt::Key_Backspace);
    const QString text = typing ? QString(character) : QString();
    // Counter, flag and time are set before sending, because sendEvent() delivers at once and its
    // handlers can already cause a paint.
    ++m_keysTyped;
    m_waitingForPaint = true;
    m_keySentMs = wallMs();
    // sendEvent() does not take ownership, so these events can live on the stack, unlike the
    // posted ones in startBurst().
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(m_search, &press);
    QApplication::sendEvent(m_search, &release);
    // A key that leaves the rows as they were still gets its repaint timed.
    m_jobs->treeView()->viewport()->update();
}

void BenchProbe::startBurst()
{
    enterPhase(Phase::Burst);
    const QString text = m_filterText;
    // With fewer than two characters there is nothing to erase and type again, so the burst is
    // left out.
    if (text.size() < 2 || !m_search) {
        enterPhase(Phase::Select);
        return;
    }
    const qint64 start = wallMs();
    const auto typeAt = [&](qint64 due, int length) {
        const QChar character = text.at(length - 1);
        m_burstKeys.append({start + due, int(character.toUpper().unicode()), QString(character)});
    };
    // Typed on to the whole text, erased back to its first character, and again; the burst
    // ends with the whole text.
    typeAt(0, 1);
    int length = 1;
    bool erasing = false;
    const qint64 end = kBurstAfterFirstMs + kBurstForMs;
    // For "abc" the keys are a at 0, b at 110, c at 140, Backspace at 170 and 200, then b again at
    // 230. What remains after erasing is always a beginning of the text, so from the end time on,
    // typing simply continues until the text is whole.
    for (qint64 due = kBurstAfterFirstMs; due < end || length < text.size();
         due += kBurstEveryMs) {
        if (erasing && due < end) {
            m_burstKeys.append({start + due, int(Qt::Key_Backspace), QString()});
            erasing = --length > 1;
        } else {
            typeAt(due, ++length);
            erasing = length == text.size();
        }
    }
    m_burstText = text;
    QLineEdit* target = m_search.data();
    // The thread works on its own copy and a plain pointer, so it reads no member that the main
    // thread uses.
    const QVector<BurstKey> keys = m_burstKeys;
    // A separate thread keeps the keys on schedule even while the main thread is busy filtering; a
    // timer in the main loop would be held up by the very stalls being measured.
    m_burstPoster = std::thread([target, keys] {
        // Due times are wall-clock milliseconds, as the system clock counts them.
        for (const BurstKey& key : keys) {
            std::this_thread::sleep_until(std::chrono::system_clock::time_point(
                std::chrono::milliseconds(key.dueMs)));
            // postEvent() may be called from another thread and takes ownership, so each event is
            // allocated on the heap.
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyPress, key.key, Qt::NoModifier, key.text));
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyRelease, key.key, Qt::NoModifier, key.text));
        }
    });
}

// Waits in turn for all keys to be painted, for the filtered list to be painted and, once the
// results are stored, for the filter to be empty again. Past the time limit the first two waits
// are skipped and whatever was measured is reported.
void BenchProbe::burstTick()
{
    const bool late = m_inPhase.elapsed() > kBurstLimitMs;
    if (m_burstEchoed < m_burstKeys.size() && !late)
        return;
    if (m_burstFilteredMs < 0 && !late) {
        // The typing paused on the whole text: from its last key to the filtered list painted.
        if (!m_burstPaintAsked) {
            if (m_jobs->filterModel()->filterRegExp().pattern() != m_burstText)
                return;
            m_burstPaintAsked = true;
            m_jobs->treeView()->viewport()->update();
        }
        return;
    }
    // The entry in the report doubles as the mark that this step is done, so it runs once.
    if (!m_report.contains(QStringLiteral("burst"))) {
        if (m_burstPoster.joinable())
            m_burstPoster.join();
        QJsonObject burst = spread(m_burstEchoMs);
        burst.insert(QStringLiteral("keys"), m_burstKeys.size());
        burst.insert(QStringLiteral("echoed"), m_burstEchoed);
        // Stays negative if the time limit came before the filtered list was painted.
        burst.insert(QStringLiteral("filter_applied_ms"), m_burstFilteredMs);
        burst.insert(QStringLiteral("rows_filtered"), leafRows(m_jobs->treeView()->model()));
        burst.insert(QStringLiteral("stalls"), m_burstStalls.summary());
        m_report.insert(QStringLiteral("burst"), burst);
        // The list whole again before a job is picked.
        m_jobs->setSearchText(QString());
        return;
    }
    if (m_jobs->filterModel()->filterRegExp().pattern().isEmpty())
        enterPhase(Phase::Select);
}

void BenchProbe::selectJob()
{
    QTreeView* frames = m_jobs->window()->findChild<QTreeView*>(QStringLiteral("framesTree"));
    // Zero means that no job has been picked yet; later ticks only wait for the frames.
    if (m_selectSentMs == 0) {
        // The first job row under the first group, clicked as a person picks it.
        QTreeView* view = m_jobs->treeView();
        QModelIndex row = view->model()->index(0, 0);
        while (row.isValid() && view->model()->hasChildren(row))
            row = view->model()->index(0, 0, row);
        if (!row.isValid() || !frames) {
            enterPhase(Phase::Done);
            return;
        }
        view->scrollTo(row);
        // Taken before the selection changes, because handlers of that change run inside the call
        // and belong to the measured time.
        m_selectSentMs = wallMs();
        view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        return;
    }
    if (frames->model()->rowCount() > 0) {
        m_report.insert(QStringLiteral("select_to_frames_ms"), double(wallMs() - m_selectSentMs));
        enterPhase(Phase::Done);
    } else if (m_inPhase.elapsed() > 30000) {
        m_report.insert(QStringLiteral("select_to_frames_ms"), -1.0);
        enterPhase(Phase::Done);
    }
}

void BenchProbe::finish()
{
    // The timer stops first, so no further tick can enter this function a second time.
    m_ticker->stop();
    if (m_burstPoster.joinable())
        m_burstPoster.join();
    if (m_jobs)
        m_report.insert(QStringLiteral("rows_after_filter"), leafRows(m_jobs->treeView()->model()));
    m_report.insert(QStringLiteral("stall_startup"), m_startupStalls.summary());
    m_report.insert(QStringLiteral("stall_feed"), m_feedStalls.summary());
    m_report.insert(QStringLiteral("stall_filter"), m_filterStalls.summary());
    m_report.insert(QStringLiteral("stall_select"), m_selectStalls.summary());
    QJsonObject feed = spread(m_lagMs);
    feed.insert(QStringLiteral("messages"), double(m_feedMessages));
    feed.insert(QStringLiteral("records"), double(m_feedRecords));
    feed.insert(QStringLiteral("seconds"), m_feedSeconds);
    m_report.insert(QStringLiteral("feed_lag"), feed);
    QJsonArray changes;
    // Each entry holds the job's number, the time of its change and the time it was seen here,
    // both in milliseconds since the epoch.
    for (const Change& change : qAsConst(m_changes))
        changes.append(QJsonArray{change.id, double(change.changedMs), double(change.seenMs)});
    m_report.insert(QStringLiteral("feed_changes"), changes);
    m_report.insert(QStringLiteral("slow_events"), m_slowEvents);
    m_report.insert(QStringLiteral("feed_rss_mb"), m_feedRss);
    writeReport();
    // A fast start can get here before the main event loop runs, where an exit is lost: it is
    // asked again until the loop takes it.
    auto* again = new QTimer(this);
    connect(again, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    again->start(kProbeTickMs);
    QCoreApplication::exit(0);
}

void BenchProbe::writeReport()
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader finds
    // either the earlier report or the complete new one, never half of one.
    QSaveFile file(m_reportPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_report).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

} // namespace app
