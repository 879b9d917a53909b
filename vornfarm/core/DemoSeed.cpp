/*
 * Fills a farm's model with simulated workers and a table of demo jobs in various states.
 * addWorkers() has to run first, because addJobs() looks up and hands out workers from the model.
 * addJobs() describes each job, submits it through JobReplay and, unless it is still waiting,
 * plays back its past on workers chosen by WorkerPicker; killed and suspended jobs are then
 * stopped by hand. It returns the frame files that are to be spoiled, and applyFixups() does that
 * once the images are on disk.
 */
#include "DemoSeed.h"

#include "FrameImages.h"
#include "FrameOutput.h"
#include "JobReplay.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "Scheduler.h"
#include "SimulatedWorkers.h"
#include "Users.h"
#include "WireText.h"

#include "VnJob.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace vornfarm {

namespace {

// Suspended stays last, because addJobs() sizes its counters per fate by it. Delayed is no status
// of its own: such a job is stored as Blocked with a callback for its start time.
enum class Fate { Complete, Running, Pending, Blocked, Delayed, Failed, Killed, Suspended };

// One demo job. Frame lists name agenda positions from 1; "*" means every frame.
struct DemoJob
{
    Fate fate;
    int user; // 0: the account running the farm, then alice, bob, carol
    const char* name;
    const char* prototype;
    int frames; // 0: no agenda
    int chunk;  // frames per agenda item
    int cpus;
    int priority;
    const char* dept;
    int group;          // process group 1 or 2; its first job leads it
    const char* output; // package "output"; "" for the default
    const char* alwaysFail;
    const char* failOnce;
    const char* warn;
    int played;        // killed and suspended jobs: frames that ran before
    const char* where; // "panic", "down", "gpu" or ""
};

// The demo's workers: number, cores, cluster, groups, state, locked cores, reason.
struct DemoWorker
{
    int cores;
    const char* cluster;
    const char* groups;
    int state;
    int locked;
    const char* reason;
};

// A worker's number is its row here, counted from 1. kPanicWorker and kDownWorker below name rows
// 8 and 9 and have to follow when rows are added or moved.
const DemoWorker kDemoWorkers[] = {
    {16, "/render/a", "linux,gpu", Worker::kActive, 0, ""},
    {8, "/render/a", "linux", Worker::kActive, 0, ""},
    {32, "/render/b", "linux,gpu", Worker::kActive, 0, ""},
    {4, "/", "linux", Worker::kActive, 0, ""},
    {64, "/render/b", "linux,gpu,bigmem", Worker::kActive, 0, ""},
    {24, "/render/a", "linux", Worker::kActive, 0, ""},
    {12, "/", "linux", Worker::kActive, 0, ""},
    {48, "/render/b", "linux,gpu", Worker::kPanic, 0, "panic: simulated kernel fault"},
    {8, "/", "linux", Worker::kDown, 0, "not responding"},
    {16, "/render/a", "linux", Worker::kActive, 16, "locked for maintenance"},
    {32, "/render/b", "linux,gpu", Worker::kActive, 8, "partly locked for a workstation user"},
};
constexpr int kPanicWorker = 8;
constexpr int kDownWorker = 9;

// The order matters. addJobs() picks out single jobs by their index from 0 (6, 7 and 10), the
// first job of a group becomes its leader, and hero_lighting_v022 must come before
// hero_lighting_v023, which waits for its id. A new job is best added at the end.
const DemoJob kDemoJobs[] = {
    // complete, with their images
    {Fate::Complete, 0, "comp_010_v003", "nuke", 10, 1, 2, 50, "comp", 0, "", "", "", "", 0, ""},
    {Fate::Complete, 1, "lookdev_turntable_v002", "maya", 12, 1, 4, 50, "lookdev", 0, "", "", "",
     "7", 0, ""},
    {Fate::Complete, 2, "fx_smoke_v010", "blender", 20, 5, 2, 40, "fx", 0, "", "", "3", "", 0, ""},
    {Fate::Complete, 3, "lighting_sq02_sh030", "maya", 8, 1, 4, 60, "lighting", 0,
     "beauty/lighting_sq02_sh030.####.png,depth/lighting_sq02_sh030_depth.####.png", "", "", "", 0,
     ""},
    {Fate::Complete, 0, "shot2_comp_v001", "nuke", 6, 1, 2, 50, "comp", 0, "shot2.####.exr", "", "",
     "", 0, ""},
    {Fate::Complete, 1, "fg_rgba_v004", "nuke", 4, 1, 1, 50, "comp", 0, "fg_rgba.####.exr", "", "",
     "", 0, ""},
    {Fate::Complete, 2, "anim_playblast_v007", "maya", 10, 1, 2, 30, "anim", 0, "", "", "", "", 0,
     ""},
    {Fate::Complete, 3, "layout_cam_v003", "blender", 6, 1, 2, 30, "layout", 0, "", "", "", "", 0,
     ""},
    {Fate::Complete, 0, "cmd_thumbnails", "cmdline", 8, 1, 2, 20, "pipeline", 0, "", "", "5", "2",
     0, ""},
    {Fate::Complete, 1, "denoise_pass_v001", "cmdline", 1, 1, 1, 50, "lighting", 0, "", "", "", "",
     0, ""},
    // running
    {Fate::Running, 0, "hero_lighting_v021", "maya", 240, 1, 8, 80, "lighting", 1, "", "", "", "",
     0, ""},
    {Fate::Running, 1, "crowd_sim_v005", "blender", 120, 4, 4, 70, "fx", 0, "", "", "", "", 0, ""},
    {Fate::Running, 2, "env_matte_v002", "nuke", 60, 1, 4, 60, "comp", 0, "", "", "", "", 0, ""},
    {Fate::Running, 3, "fx_water_v014", "blender", 90, 1, 6, 65, "fx", 0, "", "", "", "", 0, "gpu"},
    {Fate::Running, 0, "comp_040_v010", "nuke", 48, 1, 3, 55, "comp", 2, "", "", "", "", 0, ""},
    {Fate::Running, 2, "bake_textures", "cmdline", 40, 1, 2, 45, "pipeline", 0, "", "", "", "", 0,
     ""},
    // pending: four wait for workers that are not there, two get going at the first tick
    {Fate::Pending, 0, "hero_lighting_v022", "maya", 100, 1, 4, 80, "lighting", 1, "", "", "", "",
     0, "panic"},
    {Fate::Pending, 1, "crowd_sim_v006", "blender", 80, 4, 2, 70, "fx", 0, "", "", "", "", 0,
     "down"},
    {Fate::Pending, 3, "fx_water_v015", "blender", 50, 1, 2, 65, "fx", 0, "", "", "", "", 0,
     "down"},
    {Fate::Pending, 2, "env_matte_v003", "nuke", 30, 1, 2, 60, "comp", 0, "", "", "", "", 0,
     "panic"},
    {Fate::Pending, 0, "comp_040_v011", "nuke", 24, 1, 2, 20, "comp", 2, "", "", "", "", 0, ""},
    {Fate::Pending, 1, "qc_report", "cmdline", 12, 1, 1, 10, "pipeline", 0, "", "", "", "", 0, ""},
    // blocked: one waits for two others, one for its start time
    {Fate::Blocked, 0, "hero_lighting_v023", "maya", 100, 1, 4, 80, "lighting", 1, "", "", "", "",
     0, ""},
    {Fate::Delayed, 3, "delayed_render_v001", "maya", 20, 1, 2, 50, "lighting", 0, "", "", "", "",
     0, ""},
    {Fate::Blocked, 2, "comp_040_v012", "nuke", 24, 1, 2, 55, "comp", 2, "", "", "", "", 0, ""},
    // failed
    {Fate::Failed, 0, "sim_cache_v003", "blender", 10, 1, 2, 50, "fx", 0, "", "4", "", "", 0, ""},
    {Fate::Failed, 1, "render_bad_scene", "maya", 6, 1, 2, 50, "lighting", 0, "", "*", "", "", 0,
     ""},
    {Fate::Failed, 2, "convert_plates", "cmdline", 8, 1, 2, 40, "pipeline", 0, "", "2,7", "", "", 0,
     ""},
    {Fate::Failed, 3, "nuke_slapcomp", "nuke", 5, 1, 1, 30, "comp", 0, "", "5", "", "", 0, ""},
    // killed
    {Fate::Killed, 2, "wrong_camera_v001", "maya", 40, 1, 4, 50, "anim", 0, "", "", "", "", 10, ""},
    {Fate::Killed, 0, "test_render_v001", "blender", 20, 1, 2, 50, "lighting", 0, "", "", "", "", 5,
     ""},
    {Fate::Killed, 1, "old_version_v003", "nuke", 30, 1, 3, 50, "comp", 0, "", "", "", "", 12, ""},
    // suspended
    {Fate::Suspended, 3, "overnight_sim", "blender", 60, 1, 2, 40, "fx", 0, "", "", "", "", 10, ""},
    {Fate::Suspended, 0, "archive_publish", "cmdline", 20, 1, 1, 20, "pipeline", 0, "", "", "", "",
     4, ""},
    // without an agenda
    {Fate::Complete, 2, "cleanup_scratch", "cmdline", 0, 1, 2, 10, "pipeline", 0, "", "", "", "", 0,
     ""},
    {Fate::Pending, 0, "sync_assets", "cmdline", 0, 1, 1, 10, "pipeline", 0, "", "", "", "", 0, ""},
};

// Indexed by DemoJob::user. Entry 0 is null, so user 0 has to be replaced by the current account
// before the lookup.
const char* const kDemoUsers[] = {nullptr, "alice", "bob", "carol"};
const int kMissingFrameJob = 6; // anim_playblast_v007
const int kGarbageFrameJob = 7; // layout_cam_v003

// Turns a list counted from 1 into a set of indexes from 0: "2,7" gives 1 and 6, "*" gives each
// index below count, and an empty list gives an empty set. Numbers beyond count are kept, but no
// item matches them.
QSet<int> positions(const char* list, int count)
{
    QSet<int> set;
    const QString text = QLatin1String(list);
    if (text == QLatin1String("*")) {
        for (int i = 0; i < count; ++i)
            set.insert(i);
        return set;
    }
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        set.insert(item.toInt() - 1);
    return set;
}

// A package value with the characters the package syntax uses escaped.
QString packageEscape(const QString& text)
{
    QString escaped;
    for (QChar c : text) {
        // The backslash is escaped too, or one in the text would be read as the start of an
        // escape.
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('=') ||
            c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Builds the nested package text: submitType with maya and scene with x give
// (package=(submitType=maya)(scene=x)). Names and values are escaped one by one before the
// brackets around them are added, so the structure itself stays unescaped.
QString packageText(const QList<QPair<QString, QString>>& entries)
{
    QString text = QStringLiteral("(package=");
    for (const auto& entry : entries)
        text += QLatin1Char('(') + packageEscape(entry.first) + QLatin1Char('=') +
                packageEscape(entry.second) + QLatin1Char(')');
    return text + QLatin1Char(')');
}

// Used only to make up a scene path for the package; prototypes without a branch, such as cmdline,
// get "sh".
QString sceneExtension(const QString& prototype)
{
    if (prototype == QLatin1String("maya"))
        return QStringLiteral("mb");
    if (prototype == QLatin1String("blender"))
        return QStringLiteral("blend");
    if (prototype == QLatin1String("nuke"))
        return QStringLiteral("nk");
    return QStringLiteral("sh");
}

// Splits frames 1 to frames into items of chunk frames: 20 by 5 gives 1-5, 6-10, 11-15 and 16-20.
// The last item is cut at frames, and an item of one frame is named by that number alone. No
// frames give an empty agenda; chunk must be at least 1, or the loop would not advance.
VnWorkList agendaOf(int frames, int chunk)
{
    VnWorkList agenda;
    for (int first = 1; first <= frames; first += chunk) {
        const int last = qMin(frames, first + chunk - 1);
        auto* work = new VnWork;
        RecordFields::put(*work, WorkNumbers::kName,
                          toWire(first == last ? QString::number(first)
                                               : QStringLiteral("%1-%2").arg(first).arg(last)));
        agenda.append(work);
    }
    return agenda;
}

// Makes a callback in the Vorn language. The ready field is written only when there is text for
// it, so callers with a single trigger pass an empty string and leave it alone.
VnCallback* callback(const QString& triggers, const QString& code, const QString& ready)
{
    auto* created = new VnCallback;
    RecordFields::put(*created, CallbackNumbers::kTriggers, toWire(triggers));
    RecordFields::put(*created, CallbackNumbers::kCode, toWire(code));
    RecordFields::put(*created, CallbackNumbers::kLanguage, int32_t(VnCallback::Vorn));
    if (!ready.isEmpty())
        RecordFields::put(*created, CallbackNumbers::kReady, toWire(ready));
    return created;
}

// Hands out workers for instances: the usable ones in turn, and only where slots are free
// for instances that are still there when the farm starts.
class WorkerPicker
{
public:
    explicit WorkerPicker(const Model& model)
        : m_model(model)
    {
        for (int i = 0; i < model.workers().size(); ++i) {
            const Worker& worker = model.workers()[i];
            if (worker.state() == Worker::kActive && worker.processorsTotal() > 0)
                m_usable.append(i);
            // Appended for unusable workers as well, so that m_free has the same indexes as the
            // model's worker list, which are also the values kept in m_usable.
            m_free.append(worker.processorsTotal());
        }
    }

    // where: "gpu" asks for a worker of that group; other restrictions are not for replays.
    QVector<int> pick(int count, int needed, const QString& group, bool live)
    {
        QVector<int> picked;
        // Allows count rounds over the usable workers, so a group that no worker has, or a lack of
        // slots, ends the search with fewer than count results. With no usable worker the limit is
        // 0 and the modulo below is not reached.
        for (int tries = 0; picked.size() < count && tries < m_usable.size() * count; ++tries) {
            // The cursor carries on from one call to the next, which spreads the jobs over the
            // workers. One job can get the same worker more than once.
            const int index = m_usable[m_cursor++ % m_usable.size()];
            const Worker& worker = m_model.workers()[index];
            if ((group == QLatin1String("gpu")) &&
                !fromWire(worker.host().groups()).split(QLatin1Char(',')).contains(group))
                continue;
            // Only live instances use up slots; those of finished jobs are in the past and may
            // share a worker freely. A worker with 16 free slots takes two live instances that
            // need 8 each and is then passed over.
            if (live && m_free[index] < needed)
                continue;
            if (live)
                m_free[index] -= needed;
            picked.append(index);
        }
        return picked;
    }

private:
    const Model& m_model;
    QVector<int> m_usable;
    // Slots left per worker in this picker's own tally; the model is not changed by picking.
    QVector<int> m_free;
    int m_cursor = 0;
};

} // namespace

void DemoSeed::addWorkers(Model& model, const SimulatedWorkers::Naming& naming)
{
    int number = 0;
    for (const DemoWorker& demo : kDemoWorkers) {
        // Raised before use, so the first worker is number 1, as kPanicWorker and kDownWorker
        // expect.
        ++number;
        SimulatedWorkers::Shape shape;
        shape.cores = demo.cores;
        shape.cluster = QLatin1String(demo.cluster);
        shape.groups = QLatin1String(demo.groups);
        shape.state = demo.state;
        shape.lockedSlots = demo.locked;
        shape.reason = QLatin1String(demo.reason);
        SimulatedWorkers::add(model, number, naming.name(number), shape);
    }
}

// Goes through the table once. Each job is described, given its callbacks and submitted; jobs with
// a past are then replayed, and killed or suspended ones stopped. The result lists frame files to
// spoil later, as nothing is done to them here.
QVector<DemoSeed::Fixup> DemoSeed::addJobs(Model& model, Scheduler& scheduler,
                                           const QString& stateDir)
{
    QVector<Fixup> fixups;
    FarmEvents& events = scheduler.events();
    JobReplay replay(model, scheduler);
    WorkerPicker picker(model);
    // Read once, so that the times of all jobs are counted back from the same moment.
    const int32_t now = model.now();
    const QString me =
        Users::currentAccount().isEmpty() ? QStringLiteral("vorn") : Users::currentAccount();
    const auto workerName = [&model](int number) {
        // Simulated worker n follows the local worker in the model.
        return number < model.workers().size() ? model.workers()[number].name() : QString();
    };
    const bool exr = FrameImages::haveExr();

    // Indexed by process group. Entry 0 is unused because group 0 means none, and 0 as a value
    // means that the group has no leader yet.
    int32_t groupLeader[3] = {0, 0, 0};
    // Counts the jobs seen so far of each fate, which spaces out their submission times below.
    int sameFate[int(Fate::Suspended) + 1] = {};
    // Ids by job name, for a job whose trigger has to name an earlier one.
    QHash<QString, int32_t> ids;
    int index = 0;
    for (const DemoJob& demo : kDemoJobs) {
        const int position = index++;
        const QString user = demo.user == 0 ? me : QLatin1String(kDemoUsers[demo.user]);
        const QString name = QLatin1String(demo.name);
        const QString prototype = QLatin1String(demo.prototype);

        VnJob job;
        job.setName(toWire(name));
        RecordFields::put(job, JobNumbers::kPrototype, toWire(prototype));
        job.setCpus(demo.cpus);
        job.setPriority(demo.priority);
        job.setProdShow("vorn_demo");
        // Position 10 gives sq03 and sh110: the sequence goes round through four values, while the
        // shot grows by 10 with each job.
        job.setProdSeq(
            toWire(QStringLiteral("sq%1").arg(1 + position % 4, 2, 10, QLatin1Char('0'))));
        job.setProdShot(
            toWire(QStringLiteral("sh%1").arg(10 * (1 + position), 3, 10, QLatin1Char('0'))));
        job.setProdDept(toWire(QLatin1String(demo.dept)));
        job.setProdClient("inhouse");
        RecordFields::put(job, JobNumbers::kAccount, VnString("vorn_demo"));
        RecordFields::put(job, JobNumbers::kRetryWork, int32_t(3));
        QList<QPair<QString, QString>> package = {
            {QStringLiteral("submitType"), prototype},
            {QStringLiteral("scene"),
             QStringLiteral("/projects/vorn_demo/%1.%2").arg(name, sceneExtension(prototype))}};
        QString output = QLatin1String(demo.output);
        // Without EXR support the demo asks for PNG instead, so shot2.####.exr becomes
        // shot2.####.png.
        if (!exr)
            output.replace(QLatin1String(".exr"), QLatin1String(".png"));
        if (!output.isEmpty())
            package.append({QStringLiteral("output"), output});
        if (name.startsWith(QLatin1String("fg_rgba")))
            package.append({QStringLiteral("channels"), QStringLiteral("rgba")});
        RecordFields::put(job, JobNumbers::kData, toWire(packageText(package)));
        if (demo.frames > 0) {
            RecordFields::member<VnWorkList>(job, JobNumbers::kAgenda) =
                agendaOf(demo.frames, demo.chunk);
            RecordFields::put(job, JobNumbers::kRange,
                              toWire(QStringLiteral("1-%1").arg(demo.frames)));
        }
        // "panic" and "down" tie a job to a worker that is not active, which keeps it waiting.
        // Only pending jobs use them, so they do not reach the picker, which knows no restriction
        // but "gpu".
        if (qstrcmp(demo.where, "panic") == 0)
            job.setHosts(toWire(workerName(kPanicWorker)));
        else if (qstrcmp(demo.where, "down") == 0)
            job.setHosts(toWire(workerName(kDownWorker)));
        else if (qstrcmp(demo.where, "gpu") == 0)
            job.setGroups("gpu");
        // Position 10 is hero_lighting_v021, the one job with a reservation, timeouts and the
        // callbacks that fail an instance or an item when its timeout is reached.
        if (demo.fate == Fate::Running && position == 10) {
            job.setReservations("host.processors=2");
            RecordFields::put(job, JobNumbers::kTimeout, int32_t(3600));
            RecordFields::put(job, JobNumbers::kAgendaTimeout, int32_t(1800));
            VnCallbackList& callbacks =
                RecordFields::member<VnCallbackList>(job, JobNumbers::kCallbacks);
            callbacks.append(callback(QStringLiteral("timeout-subjob-self-*"),
                                      QStringLiteral("fail-subjob-self"), QString()));
            callbacks.append(callback(QStringLiteral("timeout-work-self-*"),
                                      QStringLiteral("fail-work-self"), QString()));
        }
        // Set before the job is submitted, so it enters the model already blocked.
        if (demo.fate == Fate::Blocked || demo.fate == Fate::Delayed)
            job.status() = VnStatus(VnStatus::Blocked);
        if (demo.fate == Fate::Delayed) {
            // Ten minutes from now; the trigger carries this time as a number.
            const int32_t startAt = now + 600;
            RecordFields::member<VnCallbackList>(job, JobNumbers::kCallbacks)
                .append(callback(QStringLiteral("dummy-time-self-%1").arg(startAt),
                                 QStringLiteral("unblock-self"), QString()));
        }
        // The first job of a group finds no leader and is submitted without a group; its id is
        // noted after submission and given to the ones that follow.
        if (demo.group > 0 && groupLeader[demo.group] > 0)
            job.setPgrp(groupLeader[demo.group]);
        // Only hero_lighting_v023 matches. The other blocked job, comp_040_v012 in group 2, gets
        // no callback here.
        if (demo.fate == Fate::Blocked && demo.group == 1) {
            // Waits for the two jobs of its group before it.
            const QString a = QStringLiteral("complete-job-%1").arg(groupLeader[1]);
            const QString b = QStringLiteral("complete-job-%1")
                                  .arg(ids.value(QStringLiteral("hero_lighting_v022")));
            // With ids 11 and 17 the trigger reads "complete-job-11 && complete-job-17" and the
            // ready text "complete-job-11 F complete-job-17 F"; both name the jobs in the same
            // order.
            RecordFields::member<VnCallbackList>(job, JobNumbers::kCallbacks)
                .append(callback(a + QStringLiteral(" && ") + b, QStringLiteral("unblock-self"),
                                 a + QStringLiteral(" F ") + b + QStringLiteral(" F")));
        }

        // Finished jobs ran hours ago, the running ones started a minute or two ago.
        const int k = sameFate[int(demo.fate)]++;
        // Holds for the waiting jobs, which reach the default case: submitted five minutes ago and
        // ten seconds apart.
        int32_t submitted = now - 300 + k * 10;
        switch (demo.fate) {
        // The third complete job has k = 2 and is submitted 21600 - 2400 = 19200 seconds ago, or 5
        // h 20 min. A long enough run of jobs with one fate would push the time past now.
        case Fate::Complete:
            submitted = now - 6 * 3600 + k * 1200;
            break;
        case Fate::Failed:
            submitted = now - 4 * 3600 + k * 1200;
            break;
        case Fate::Killed:
            submitted = now - 3 * 3600 + k * 1200;
            break;
        case Fate::Suspended:
            submitted = now - 2 * 3600 + k * 1200;
            break;
        case Fate::Running:
            submitted = now - 150 + k * 15;
            break;
        default:
            break;
        }
        const int32_t id = JobReplay::submit(model, job, user, submitted, scheduler.logs().root());
        ids.insert(name, id);
        if (demo.group > 0 && groupLeader[demo.group] == 0)
            groupLeader[demo.group] = id;
        // From here on the model's own job is changed; the local one was only the description to
        // submit.
        VnJob& stored = *model.job(id);
        events.recount(stored, submitted, true);

        // Waiting jobs have no past, so they get no instances and no replay.
        if (demo.fate == Fate::Pending || demo.fate == Fate::Blocked || demo.fate == Fate::Delayed)
            continue;

        // Counts agenda items, not frames, and the lists of failures and warnings go by items too.
        // crowd_sim_v005 has 120 frames in chunks of 4, so 30 items, of which 10 at most are
        // played.
        const int items = stored.agenda().count();
        const QSet<int> alwaysFail = positions(demo.alwaysFail, items);
        const QSet<int> failOnce = positions(demo.failOnce, items);
        const QSet<int> warn = positions(demo.warn, items);
        JobReplay::Plan plan;
        // Suspended jobs count as live: their instances are kept and marked below, so they take
        // slots from the picker as running ones do.
        const bool live = demo.fate == Fate::Running || demo.fate == Fate::Suspended;
        // More instances than items would have nothing to do. A job without an agenda has no items
        // to limit it and gets one instance per cpu, two for cleanup_scratch.
        const int instances = items > 0 ? qMin(demo.cpus, items) : demo.cpus;
        plan.workers = picker.pick(instances, FarmEvents::processorsNeeded(stored),
                                   QLatin1String(demo.where), live);
        plan.from = submitted + 20;
        plan.until = demo.fate == Fate::Running ? now : 0;
        plan.keepRunning = live;
        // Running jobs are a third of the way through at most.
        plan.maxFrames = demo.played > 0              ? demo.played
                         : demo.fate == Fate::Running ? items / 3
                                                      : -1;
        // item counts from 0 like the sets, and attempt 0 is the first try, so a failOnce item
        // gets through on its second. Failure is tested before the warning. The sets are captured
        // by reference and have to outlive play().
        plan.outcome = [&](int item, int attempt) {
            if (alwaysFail.contains(item) || (failOnce.contains(item) && attempt == 0))
                return FarmEvents::Outcome::Failed;
            return warn.contains(item) ? FarmEvents::Outcome::Warning
                                       : FarmEvents::Outcome::Complete;
        };
        const int32_t last = replay.play(stored, plan);

        if (demo.fate == Fate::Killed || demo.fate == Fate::Suspended) {
            // The stop is placed 30 seconds after the time that play() returned, and the same
            // moment is used for the instances, the history and the job.
            const int32_t at = last + 30;
            const bool kill = demo.fate == Fate::Killed;
            for (VnSubjob* instance : stored.subjobs()) {
                // Instances that had already ended keep their result.
                if (!FarmEvents::isActiveInstance(instance->status().value()))
                    continue;
                // A kill ends the instance through FarmEvents, while a suspend only changes its
                // status, so the instance stays with the job.
                if (kill) {
                    events.endInstance(stored, instance->id(), VnStatus::Killed, at);
                } else {
                    RecordFields::put(*instance, SubjobNumbers::kStatus,
                                      VnStatus(VnStatus::Suspended));
                }
            }
            // A kill marks each unfinished item, also those not yet started. A suspend marks only
            // the running ones, so waiting items keep their status.
            for (VnWork* work : stored.agenda()) {
                if (work->isFinished())
                    continue;
                if (kill)
                    RecordFields::put(*work, WorkNumbers::kStatus, VnStatus(VnStatus::Killed));
                else if (work->status().value() == VnStatus::Running)
                    RecordFields::put(*work, WorkNumbers::kStatus, VnStatus(VnStatus::Suspended));
            }
            model.history().add(
                id, -1, (kill ? QStringLiteral("kill by ") : QStringLiteral("suspend by ")) + user,
                QString(), at);
            events.setJobStatus(stored, kill ? VnStatus::Killed : VnStatus::Suspended, at);
            // Comes after the loops above, which write statuses directly, so that the counts take
            // them in.
            events.recount(stored, at, true);
        }

        if (position == kMissingFrameJob || position == kGarbageFrameJob) {
            // Takes the item at index 4 for the missing frame and at index 2 for the garbage one.
            // Without that item or without an output pattern no fixup is made; with several
            // patterns only the first is used.
            const VnWork* work = stored.agenda().at(position == kMissingFrameJob ? 4 : 2);
            const QStringList patterns =
                FrameOutput::patterns(stored, stateDir, scheduler.images().defaultExtension());
            if (work && !patterns.isEmpty())
                fixups.append({FrameOutput::path(patterns.first(), work->id()),
                               position == kGarbageFrameJob});
        }
    }
    return fixups;
}

// Spoils the listed frames, so that the demo has one image missing and one that cannot be read. It
// should run after the images are written, since a later write would put a good image back.
void DemoSeed::applyFixups(const QVector<Fixup>& fixups)
{
    for (const Fixup& fixup : fixups) {
        if (!fixup.garbage) {
            // The result is ignored, as a file that is not there is already in the wanted state.
            QFile::remove(fixup.path);
            continue;
        }
        QFile file(fixup.path);
        // Truncating drops the whole image, so none of its old bytes follow the text. A file that
        // cannot be opened is passed over.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("this is not an image, whatever its name says\n");
    }
}

} // namespace vornfarm
