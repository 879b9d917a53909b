#pragma once

#include "supervisor/record/VornItemData.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <thread>

class QLineEdit;
class QTimer;

namespace ui::widget {
class CustomModelViewDock;
}

namespace app {

// What the farm-scale benchmark measures inside the program, switched on only by
// VORN_BENCH_REPORT=<file>: start to the grouped job list shown, the event loop's stalls, the
// live feed's lag, search keystrokes and resident memory. It writes JSON once the job list is
// shown (so a benchmark can start the farm's churn then) and again at the end, and ends the
// program.
// VORN_BENCH_JOBS      rows the job list must hold before it counts as loaded
// VORN_BENCH_LEVELS    levels the job list is grouped by (comma-separated; "User")
// VORN_BENCH_SETTLE_MS quiet time after every list loaded, before the feed is watched (2000)
// VORN_BENCH_FEED_SECONDS  how long the feed is watched (60; 0: not at all)
// VORN_BENCH_FILTER    text typed into the job list's search field, key by key, then erased;
//                      then a burst of keys, one every 30 ms for 2 s, that starts while the
//                      filter pass of its first key runs, each timed from when it was due to
//                      the field painting it
class BenchProbe : public QObject
{
    Q_OBJECT

public:
    static void armFromEnvironment();
    ~BenchProbe() override;

private:
    enum class Phase { Loading, Painting, Settling, Feed, Filter, Burst, Select, Done };

    // Lateness of a timer that wants to fire every tick: a blocked event loop shows as a late one.
    struct Stalls
    {
        QVector<double> lateMs;
        QJsonObject summary() const;
    };

    explicit BenchProbe(const QString& reportPath);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onTick();
    bool findDocks();
    bool jobListLoaded() const;
    bool anyFetchPending() const;
    void enterPhase(Phase phase);
    void recordBatch(const type::VornItemModelData& data);
    void typeNextKey();
    void afterPaint();
    void writeReport();
    void finish();
    Stalls& stallsOf(Phase phase);

    QString m_reportPath;
    Phase m_phase = Phase::Loading;
    QTimer* m_ticker = nullptr;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_inPhase;
    Stalls m_startupStalls;
    Stalls m_feedStalls;
    Stalls m_filterStalls;
    QPointer<ui::widget::CustomModelViewDock> m_jobs;
    int m_expectedJobs = 1;
    int m_settleMs = 2000;
    int m_feedSeconds = 60;
    QString m_filterText;
    QJsonObject m_report;

    // Feed: lag of every stamped change from the farm to the row in the list's model.
    QVector<double> m_lagMs;
    // Each stamped change as job id, change and arrival in the model (ms), for the benchmark
    // to match against the same change seen at the wire.
    struct Change
    {
        int id;
        qint64 changedMs;
        qint64 seenMs;
    };
    QVector<Change> m_changes;
    QJsonArray m_feedRss; // every few seconds of the feed, in MB
    qint64 m_feedMessages = 0;
    qint64 m_feedRecords = 0;

    // Search: keys typed so far (the text, then as many erasures), each timed to its repaint.
    int m_keysTyped = 0;
    qint64 m_keySentMs = 0;
    bool m_waitingForPaint = false;
    // The filter after the last typed key: asked to paint once applied, then its time.
    bool m_filterPaintAsked = false;
    double m_filterAppliedMs = -1;
    // A job picked in the list: from the click to its frames in the frames list.
    void selectJob();
    qint64 m_selectSentMs = 0;
    Stalls m_selectStalls;
    QVector<double> m_keystrokeMs;
    QPointer<QLineEdit> m_search;

    // The burst: keys posted from a thread of their own at their due times (as input arrives
    // whatever the window's thread is doing); each key's echo is its field's next paint.
    struct BurstKey
    {
        qint64 dueMs;
        int key;
        QString text;
    };
    void startBurst();
    void burstTick();
    QVector<BurstKey> m_burstKeys;
    QString m_burstText; // what the field reads after the last key
    std::thread m_burstPoster;
    int m_burstPressed = 0;
    int m_burstEchoed = 0;
    QVector<double> m_burstEchoMs;
    bool m_burstPaintAsked = false;
    double m_burstFilteredMs = -1;
    Stalls m_burstStalls;

    // The events after which the loop went quiet for long: what the stalls were spent on.
    QElapsedTimer m_sinceEvent;
    int m_lastType = 0;
    const char* m_lastClass = nullptr;
    QString m_lastName;
    QJsonArray m_slowEvents;
};

} // namespace app
