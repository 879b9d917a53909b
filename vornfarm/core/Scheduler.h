#pragma once

#include "FarmEvents.h"
#include "FrameImages.h"
#include "LogFolder.h"
#include "Model.h"

#include <QString>
#include <QVector>
#include <cstdint>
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

    // One tick; the caller holds the model's write lock. The images of the frames that
    // finished wait in events() until the caller writes them, after unlocking.
    void tick();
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
    void runCallbacks(int32_t now);
    void advance(int32_t now);
    void advanceJob(VnJob& job, int32_t now);
    void dispatch(int32_t now);
    void churn(int32_t now);
    int churnJobs(int32_t now);
    bool isSettled(const VnJob& job) const;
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
};

} // namespace vornfarm
