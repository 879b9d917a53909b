#pragma once

#include "FarmEvents.h"
#include "FrameImages.h"
#include "LogFolder.h"
#include "Model.h"

#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace vornfarm {

class Model;
struct Options;

// The farm's tick: callbacks, frames that end, dispatch of waiting work to free workers,
// then the derived fields of jobs and workers. One tick is one farm second; every random
// draw comes from the farm's seed, so manual ticks give the same farm every time.
class Scheduler
{
public:
    Scheduler(Model& model, const Options& options, const QString& stateDir);

    FarmEvents& events() { return m_events; }
    const FrameImages& images() const { return m_images; }
    const LogFolder& logs() const { return m_logs; }
    std::mt19937& random() { return m_random; }

    // A tick given a breather holds the model for this long at most between two calls of it.
    static constexpr int kSliceMs = 5;

    // One tick; the caller holds the model's write lock. The images of the frames that
    // finished wait in events() until the caller writes them, after unlocking. A breather
    // lets go of the write lock and takes it again: the tick calls it between jobs, once a
    // slice is used up, so that replies and the feed need not wait for the whole tick.
    // Whatever others change meanwhile, the tick looks every job up again after a breather.
    void tick(const std::function<void()>& breather = {});
    // Tests breathe between every two jobs with 0.
    void setSliceMs(int ms) { m_sliceMs = ms; }
    // Worker records from the instances that run on them: slots in use and instances.
    void refreshWorkers(int32_t stamp);

    // Churn by the clock rather than by the tick, for a farm that ticks on its own: the
    // changes due in elapsedMs; *behind tells how many were due but dropped.
    int churnFor(qint64 elapsedMs, int32_t now, double* behind);
    // Ticks leave the churn to churnFor.
    void setChurnByClock(bool byClock) { m_churnByClock = byClock; }

    int drawDuration();
    FarmEvents::Outcome drawOutcome();

private:
    // One job's callbacks, then its frames and instances.
    void runCallbacks(VnJob& job, int32_t now);
    void advance(VnJob& job, int32_t now);
    // Its counts and status; a job with nothing left to do leaves the live jobs.
    void recount(VnJob& job, int32_t now, bool touched);
    void advanceJob(VnJob& job, int32_t now);
    void dispatch(int32_t now);
    void churn(int32_t now);
    int churnJobs(int32_t now);
    bool isSettled(const VnJob& job) const;
    // Between jobs: the breather, once the slice is used up.
    void breathe();
    void touch(int32_t jobId)
    {
        m_touched.append(jobId);
        m_model.markJob(jobId);
    }

    Model& m_model;
    const Options& m_options;
    LogFolder m_logs;
    FrameImages m_images;
    FarmEvents m_events;
    std::mt19937 m_random;
    QVector<int32_t> m_touched;
    double m_churnBudget = 0;
    bool m_churnByClock = false;
    int m_knownWorkers = -1;
    QVector<int32_t> m_churnIds;
    quint64 m_churnGeneration = 0;
    std::vector<int32_t> m_live; // this tick's live jobs
    std::function<void()> m_breather;
    QElapsedTimer m_slice;
    int m_sliceMs = kSliceMs;
};

} // namespace vornfarm
