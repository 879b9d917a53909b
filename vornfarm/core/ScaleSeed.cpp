/*
 * Fills a model with made-up workers and jobs in bulk, deriving names, sizes, priorities and fates
 * from the running number by modulo, while frame counts are drawn from the scheduler's generator.
 * Workers have to be in place before addJobs runs, since it reads the worker list once at its
 * start. A job is built as a record, submitted through JobReplay, and then either left waiting
 * with a recount or played through a plan of workers, times and outcomes.
 */
#include "ScaleSeed.h"

#include "JobReplay.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "Scheduler.h"
#include "SimulatedWorkers.h"
#include "WireText.h"

#include "VnJob.h"

#include <random>

namespace vornfarm {

namespace {

const char* const kScaleUsers[] = {"alice", "bob", "carol", "dave", "erin", "frank"};
const char* const kScalePrototypes[] = {"cmdline", "maya", "blender", "nuke"};
constexpr int kScaleWorkersDown = 50; // every 50th worker is down

} // namespace

void ScaleSeed::addWorkers(Model& model, int count, const SimulatedWorkers::Naming& naming)
{
    for (int number = 1; number < count; ++number) {
        SimulatedWorkers::Shape shape;
        // Gives 4, 8, 16, 32 or 64 cores: worker 7 gets 4 << 2 = 16.
        shape.cores = 4 << (number % 5);
        shape.cluster = number % 3 == 0 ? QStringLiteral("/")
                                        : QStringLiteral("/render/%1").arg(QChar('a' + number % 4));
        shape.groups = number % 4 == 0 ? QStringLiteral("linux,gpu") : QStringLiteral("linux");
        if (number % kScaleWorkersDown == 0) {
            shape.state = Worker::kDown;
            shape.reason = QStringLiteral("not responding");
        }
        SimulatedWorkers::add(model, number, naming.name(number), shape);
    }
}

// Smaller seeds are over before anyone waits for them.
constexpr int kProgressFrom = 10000;

void ScaleSeed::addJobs(Model& model, Scheduler& scheduler, int count,
                        const std::function<void(int done, int total)>& progress)
{
    FarmEvents& events = scheduler.events();
    JobReplay replay(model, scheduler);
    std::mt19937& random = scheduler.random();
    const int32_t now = model.now();
    QVector<int> usable;
    QVector<int> freeSlots;
    for (int i = 0; i < model.workers().size(); ++i) {
        const Worker& worker = model.workers()[i];
        if (worker.state() == Worker::kActive)
            usable.append(i);
        // Filled for inactive workers too, so that its positions match the worker indexes held in
        // usable.
        freeSlots.append(worker.processorsTotal());
    }
    // Carries on from job to job, so that work goes round the active workers instead of piling up
    // on the first ones.
    int cursor = 0;
    // Finished jobs are many: their records only, no files.
    const auto quietly = [&events](bool quiet) {
        events.setQuiet(quiet);
    };

    // For 25000 jobs the step is 2500, so progress is called at 2500, 5000 and so on up to 22500,
    // but not at the end.
    const int step = qMax(1, count / 10);
    for (int n = 0; n < count; ++n) {
        if (progress && count >= kProgressFrom && n > 0 && n % step == 0)
            progress(n, count);
        // In a full hundred, 0 to 94 complete, 95 to 97 run, 98 waits and 99 fails; n = 197 gives
        // 97, a running job.
        const int bucket = n % 100;
        const bool running = bucket >= 95 && bucket < 98;
        const bool pending = bucket == 98;
        const bool failed = bucket == 99;
        const QString prototype = QLatin1String(kScalePrototypes[n % 4]);
        const int frames = 1 + int(random() % 20);

        VnJob job;
        job.setName(
            toWire(QStringLiteral("%1_job_%2").arg(prototype).arg(n + 1, 6, 10, QLatin1Char('0'))));
        RecordFields::put(job, JobNumbers::kPrototype, toWire(prototype));
        RecordFields::put(job, JobNumbers::kData,
                          toWire(QStringLiteral("(package=(submitType=%1))").arg(prototype)));
        job.setCpus(1 + n % 2);
        job.setPriority(1 + n % 100);
        job.setProdShow("scale");
        job.setProdShot(toWire(QStringLiteral("sh%1").arg(n % 500, 3, 10, QLatin1Char('0'))));
        VnWorkList& agenda = RecordFields::member<VnWorkList>(job, JobNumbers::kAgenda);
        for (int f = 1; f <= frames; ++f) {
            auto* work = new VnWork;
            RecordFields::put(*work, WorkNumbers::kName, toWire(QString::number(f)));
            agenda.append(work);
        }
        RecordFields::put(job, JobNumbers::kRange, toWire(QStringLiteral("1-%1").arg(frames)));

        const bool quiet = !running;
        quietly(quiet);
        // Past jobs are spread over 80000 seconds starting a day ago: n = 500 of 1000 lands at now
        // - 46400. The product is taken in 64 bits because n * 80000 no longer fits 32 bits from n
        // = 26844 on.
        const int32_t submitted =
            running || pending ? now - 90 : now - 86400 + int32_t(qint64(n) * 80000 / count);
        const int32_t id =
            JobReplay::submit(model, job, QLatin1String(kScaleUsers[n % 6]), submitted,
                              quiet ? QString() : scheduler.logs().root());
        VnJob& stored = *model.job(id);
        // Without an active worker, jobs meant to be running or finished stay waiting as well.
        if (pending || usable.isEmpty()) {
            events.recount(stored, submitted, true);
            continue;
        }
        JobReplay::Plan plan;
        const int need = FarmEvents::processorsNeeded(stored);
        // One round of the active workers at most, so a job never gets the same worker twice and
        // may end up with fewer than it asked for. Slots are checked and taken for running jobs
        // alone; past jobs hold nothing now.
        for (int tries = 0; plan.workers.size() < stored.cpus() && tries < usable.size(); ++tries) {
            const int index = usable[cursor++ % usable.size()];
            if (running && freeSlots[index] < need)
                continue;
            if (running)
                freeSlots[index] -= need;
            plan.workers.append(index);
        }
        // A running job that found no room is left waiting instead of overbooking a worker.
        if (plan.workers.isEmpty()) {
            events.recount(stored, submitted, true);
            continue;
        }
        plan.from = submitted + 10;
        plan.until = running ? now : 0;
        plan.keepRunning = running;
        // A running job is still at it: half its frames at most are behind it.
        plan.maxFrames = running ? frames / 2 : -1;
        // A failing job fails on its first item; the others complete.
        plan.outcome = [failed](int item, int) {
            return failed && item == 0 ? FarmEvents::Outcome::Failed
                                       : FarmEvents::Outcome::Complete;
        };
        replay.play(stored, plan);
    }
    quietly(false);
}

} // namespace vornfarm
