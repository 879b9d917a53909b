// The simulated farm: the demo ticking, its logs cut the way both client cutters cut them,
// its images, its history, the scheduler's rules, persistence and scale mode.
#include "FarmFixture.h"
#include "FrameImages.h"
#include "FrameOutput.h"
#include "JobReplay.h"
#include "LogFolder.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "ScaleSeed.h"
#include "Scheduler.h"
#include "SimulatedWorkers.h"
#include "Snapshot.h"
#include "Users.h"
#include "WireText.h"

#include "VnJob.h"
#include "VnLogDirectory.h"
#include "VnQuery.h"
#include "VnResult.h"

#include <QFile>
#include <QImageReader>
#include <QReadLocker>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

using namespace farmtest;
using vornfarm::Farm;
using vornfarm::Options;
using vornfarm::RecordFields;

namespace {

QString qs(const VnString& text)
{
    return vornfarm::fromWire(text);
}

// Returns the first match in the model's job order, or null when no job has the name. The pointer
// leads into the model's own container, so the caller holds the model lock for as long as it uses
// the job.
const VnJob* jobNamed(const vornfarm::Model& model, const QString& name)
{
    for (const auto& entry : model.jobs()) {
        if (qs(entry.second.name()) == name)
            return &entry.second;
    }
    return nullptr;
}

// A status that no job has gets no entry at all. Readers therefore use value(), which gives 0 for
// it, while a comparison of whole maps also fails on a status nobody expected.
QMap<QString, int> statusCounts(const vornfarm::Model& model)
{
    QMap<QString, int> counts;
    for (const auto& entry : model.jobs())
        ++counts[qs(entry.second.status().name())];
    return counts;
}

// The output paths of a finished frame, read from its result as the frame list reads them.
QStringList outputPaths(const VnWork& work)
{
    // The captured list cannot run past a closing parenthesis, so a result holding
    // "(outputPaths=/a/x.png,/b/y.png)" gives two paths. A result without the field gives an empty
    // list, and the callers' loops then simply do nothing.
    QRegExp pattern(QStringLiteral("^.*\\(outputPaths=([^\\)]+).*$"));
    pattern.setMinimal(true);
    if (!pattern.exactMatch(qs(work.result())))
        return {};
    return pattern.cap(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The history cutter of the job view: for each work, the instances its "running subjob"
// entries name, in record order.
QMap<QString, QList<int>> workRanOnInstance(const QVector<VnHistory>& history)
{
    // An entry reading "running subjob: 42.3 " gives 3, the instance number behind the dot. The
    // blank after the digits is part of the pattern, so an entry that ends right after the number
    // does not match.
    static const QRegularExpression ran(QStringLiteral("running subjob: \\d+\\.(\\d+) "));
    QMap<QString, QList<int>> map;
    for (const VnHistory& entry : history) {
        // Entries that name no work item cannot be assigned to a frame and are left out.
        if (entry.workId().isEmpty())
            continue;
        const QRegularExpressionMatch match = ran.match(qs(entry.comment()));
        // Appending keeps repeated runs: a frame retried on another instance has several numbers
        // here, and the last one is compared with the instance the frame itself names.
        if (match.hasMatch())
            map[qs(entry.workId())].append(match.captured(1).toInt());
    }
    return map;
}

// The log cache's cutter: the header block, then for each "got work" the lines up to the next
// "requesting work for", cut by offsets exactly as the cache takes them. Returns work name ->
// the cut lines of its last section.
QMap<QString, QStringList> clientSections(const QString& log, int jobId, int subId)
{
    // Multiline mode makes ^ and $ work per line. BOL takes all from the start of the line through
    // the job id and colon, so capturedStart("BOL") is the offset of the whole "got work" line and
    // workName holds the bare item name.
    static const QRegularExpression start(
        QStringLiteral("(?<BOL>^.*got work: \\d+:)(?<workName>.*)(?<EOL> - running.*$)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression end(
        QStringLiteral("(?<BOL>^.*requesting work for: \\d+\\.\\d+)(?<EOL>.*$)"),
        QRegularExpression::MultilineOption);
    const QString rule(40, QLatin1Char('-'));
    const QString header =
        rule + QStringLiteral("\n  Job Instance: %1.%2\n").arg(jobId).arg(subId) + rule;
    // The two texts differ by one character: the search text has no line break between header and
    // log, the stored text has one. Every offset found in the log part of the search text thus
    // points one character too early in the stored text. Both must stay as they are, since the
    // length below and the checks on the cut lines count on this shift.
    const QString search = header + log;
    const QString stored = header + QLatin1Char('\n') + log;
    QMap<QString, QStringList> sections;
    QRegularExpressionMatchIterator it = start.globalMatch(search);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int from = match.capturedStart(QStringLiteral("BOL"));
        // The search for the end starts at the section's own first line, so a request line that
        // precedes the "got work" is not taken for its end.
        const QRegularExpressionMatch stop = end.match(search, from);
        // The added 1 makes up for the shifted start. If a line begins at 100 and the request line
        // ends at 300 in the search text, the cut takes 201 characters from 100: the line break
        // before the section, then everything up to the end of the request line. Without it the
        // last character would be lost. A section with no later request runs to the end of the
        // log.
        const int length = stop.hasMatch() ? stop.capturedEnd(QStringLiteral("EOL")) - from + 1
                                           : stored.size() - from;
        // Assigning, not appending, lets a later section of the same name replace an earlier one,
        // so a frame that ran twice on one instance is judged by its latest run.
        sections[match.captured(QStringLiteral("workName"))] =
            stored.mid(from, length).split(QLatin1Char('\n'));
    }
    return sections;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Checks that
// need the file to exist therefore look for content in it.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts from the fixture's common test options and changes just the seed and the state folder.
// Farms given the same folder share saved state, so tests that need a fresh farm pass a folder of
// their own.
Options farmOptions(const QString& stateDir, Options::Seed seed = Options::Seed::Demo)
{
    Options options = testOptions();
    options.seed = seed;
    options.stateDir = stateDir;
    return options;
}

// Builds a work item carrying nothing but a name, written by its field number. It returns a bare
// pointer, which each caller here hands straight to a job's agenda.
VnWork* namedWork(const QString& name)
{
    auto* work = new VnWork;
    RecordFields::put(*work, vornfarm::WorkNumbers::kName, vornfarm::toWire(name));
    return work;
}

// A job of n one-frame items, submitted now by "tester".
int32_t submit(Farm& farm, int frames, const std::function<void(VnJob&)>& adjust = {})
{
    // The job is put together completely before the model is touched: items named "1" to "n", then
    // the caller's adjustments, then the submission.
    VnJob job;
    job.setName("test job");
    for (int f = 1; f <= frames; ++f)
        job.agenda().append(namedWork(QString::number(f)));
    // The default adjust is an empty std::function, and calling that would throw, hence the test.
    if (adjust)
        adjust(job);
    // The lock is taken here, so callers must not already hold it. It covers the submission and
    // the reading of the model's clock passed along with it.
    QWriteLocker locker(&farm.model().lock());
    return vornfarm::JobReplay::submit(farm.model(), job, QStringLiteral("tester"),
                                       farm.model().now(), QString());
}

void addWorkers(Farm& farm, int count, int cores, const QString& groups = QStringLiteral("linux"))
{
    QWriteLocker locker(&farm.model().lock());
    // Numbering goes on from the workers already present, so two calls after a clear() give w0, w1
    // and then w2. The dispatch tests name their hosts on that basis.
    const int first = farm.model().workers().size();
    for (int n = first; n < first + count; ++n) {
        vornfarm::SimulatedWorkers::Shape shape;
        shape.cores = cores;
        shape.groups = groups;
        vornfarm::SimulatedWorkers::add(farm.model(), n, QStringLiteral("w%1").arg(n), shape);
    }
}

// A scale farm's model and scheduler, without servers, ticked here.
struct ScaleModel
{
    // Members are destroyed in reverse order: the scheduler goes before the model and options it
    // was built from, and the folder goes last.
    QTemporaryDir dir;
    Options options;
    vornfarm::Model model;
    std::unique_ptr<vornfarm::Scheduler> scheduler;

    ScaleModel(int jobs, int workers)
    {
        options.seed = Options::Seed::Scale;
        options.frames = QStringLiteral("off");
        // Built only after the options are filled in, and before the jobs, because adding them
        // needs the scheduler.
        scheduler = std::make_unique<vornfarm::Scheduler>(model, options, dir.path());
        vornfarm::ScaleSeed::addWorkers(model, workers, {});
        vornfarm::ScaleSeed::addJobs(model, *scheduler, jobs);
        model.rescanLiveJobs();
        // The result is dropped on purpose: what the seeding changed should not turn up among the
        // changes a test collects later.
        model.takeChanges();
    }
    // Log lines are written on a thread of their own, into the folder about to go.
    ~ScaleModel() { vornfarm::LogFolder::drainAll(); }

    // Every job's status, priority, and each frame's status and instance.
    QStringList trace() const
    {
        // One line per job, for example "running 50 complete3 pending-1": a job of priority 50
        // whose first frame is complete on instance 3 and whose second has no instance. Two farms
        // compare equal only if each frame has the same state and ran on the same instance.
        QStringList lines;
        for (const auto& entry : model.jobs()) {
            QString line = qs(entry.second.status().name()) + QLatin1Char(' ') +
                           QString::number(entry.second.priority());
            for (const VnWork* work : entry.second.agenda())
                line +=
                    QLatin1Char(' ') + qs(work->status().name()) + QString::number(work->subId());
            lines << line;
        }
        return lines;
    }
};

// Compares the encoded text of two tallies, so whatever the encoding contains takes part without
// being listed here. The casts are there because the arguments are const while encodeToText() is
// called on a non-const object.
bool sameCounts(const VnStatusTally& a, const VnStatusTally& b)
{
    return qs(const_cast<VnStatusTally&>(a).encodeToText()) ==
           qs(const_cast<VnStatusTally&>(b).encodeToText());
}

} // namespace

// Qt Test runs initTestCase() first, then the slots in the order they are declared, and
// cleanupTestCase() last. The tests up to imagesLoad() read one shared demo farm under its read
// lock and never tick it, so they all see the same moment. Later tests that need a farm or a model
// build their own, and may change it freely.
class TestSimulation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Farm> m_demo; // the demo farm after 60 ticks, shared by the first tests
    // Job statuses as seeded, taken before the first tick, because the shared farm itself has
    // moved on by the time a test runs.
    QMap<QString, int> m_initialCounts;
    // The model's clock before the 60 ticks. A stamp greater than this belongs to something that
    // happened during them.
    int32_t m_clockBefore = 0;

private slots:
    void initTestCase()
    {
        // A failure in this function makes Qt Test skip the test functions, so none of them has to
        // check the shared farm again.
        QVERIFY(m_dir.isValid());
        m_demo = startFarm(farmOptions(m_dir.filePath("demo")));
        QVERIFY(m_demo->isRunning());
        {
            // The block ends the read lock before tick() is called. The other tests keep to the
            // same pattern: look or change under the lock, release it, then tick.
            QReadLocker locker(&m_demo->model().lock());
            m_initialCounts = statusCounts(m_demo->model());
            m_clockBefore = m_demo->model().now();
        }
        m_demo->tick(60);
    }

    // Stops the farm while its state folder still exists, since stopping writes the state out.
    void cleanupTestCase() { m_demo.reset(); }

    void demoStartsWithEveryState()
    {
        // the ten complete ones (two with warnings) and one of the two without an agenda
        const QMap<QString, int> expected = {{"complete", 9}, {"warning", 2},  {"running", 6},
                                             {"pending", 7},  {"blocked", 3},  {"failed", 4},
                                             {"killed", 3},   {"suspended", 2}};
        // The expected counts add up to 36 jobs, the number snapshotReloads() finds after a reset.
        // They come from before the ticks, whereas the worker checks below look at the farm after
        // them.
        QCOMPARE(m_initialCounts, expected);

        QReadLocker locker(&m_demo->model().lock());
        const auto& workers = m_demo->model().workers();
        QCOMPARE(workers.size(), 12);
        QMap<QString, int> states;
        int fullyLocked = 0;
        int partlyLocked = 0;
        for (const vornfarm::Worker& worker : workers) {
            ++states[vornfarm::Worker::stateName(worker.state())];
            // A worker with locks counts as fully locked when they leave it no processors at all,
            // and as partly locked otherwise.
            if (!worker.host().locks().isEmpty())
                ++(worker.processorsTotal() == 0 ? fullyLocked : partlyLocked);
            // no blanks around "=" or ","
            QVERIFY(!qs(worker.host().resources()).contains(QLatin1Char(' ')));
            QVERIFY(worker.name().startsWith(QLatin1String("127.")) ||
                    worker.name() == QLatin1String("localhost"));
        }
        // The extra parentheses keep the preprocessor from splitting the braced map at its commas
        // into several macro arguments.
        QCOMPARE(states, (QMap<QString, int>{{"active", 10}, {"panic", 1}, {"down", 1}}));
        QCOMPARE(fullyLocked, 1);
        QCOMPARE(partlyLocked, 1);
        // two process groups of three jobs
        QMap<int, int> groups;
        // Counts jobs per process group. A job alone in its group gives a count of 1 and does not
        // disturb the search for groups of exactly three.
        for (const auto& entry : m_demo->model().jobs())
            ++groups[entry.second.pgrp()];
        // QCOMPARE wants the same type on both sides, and std::count_if returns a signed
        // difference type, hence 2L and not 2.
        QCOMPARE(std::count_if(groups.begin(), groups.end(), [](int n) { return n == 3; }), 2L);
    }

    void sixtyTicksMoveTheFarm()
    {
        QReadLocker locker(&m_demo->model().lock());
        const vornfarm::Model& model = m_demo->model();
        const QMap<QString, int> counts = statusCounts(model);
        QVERIFY(counts.value("complete") > m_initialCounts.value("complete"));
        QVERIFY(counts.value("running") > 0);
        QVERIFY(counts.value("failed") > 0);
        QVERIFY(counts.value("running") > 0);
        // Sixty ticks must move the model's clock by at least sixty seconds. Tests that turn
        // timeouts and delays into numbers of ticks rely on this.
        QVERIFY(model.now() >= m_clockBefore + 60);

        int finishedNow = 0;
        int failedNow = 0;
        for (const auto& entry : model.jobs()) {
            const VnJob& job = entry.second;
            // Failures are counted from the history and not from the frames, since a retried frame
            // no longer shows that it failed. The inner entry hides the outer one, which is why
            // the job was taken out beforehand.
            for (const VnHistory& entry : model.history().of(job.id())) {
                if (entry.stamp().value() > m_clockBefore &&
                    qs(entry.comment()).startsWith(QLatin1String("failed: simulated error")))
                    ++failedNow;
            }
            int running = 0;
            for (const VnWork* work : job.agenda()) {
                if (work->timeComplete().value() > m_clockBefore)
                    ++finishedNow;
                running += work->status().value() == VnStatus::Running ? 1 : 0;
            }
            // the tallies are recounted, the instances are at most cpus at once
            QCOMPARE(job.todoTally().running(), running);
            // Each frame has to be counted in exactly one of these seven states. A frame that a
            // status change dropped from one count without adding it to another, or added twice,
            // breaks the sum.
            QCOMPARE(job.todoTally().complete() + job.todoTally().warning() +
                         job.todoTally().failed() + job.todoTally().killed() +
                         job.todoTally().pending() + job.todoTally().running() +
                         job.todoTally().suspended(),
                     job.agenda().count());
            QVERIFY(job.cpusTally().running() <= job.cpus());
            // Only a running job has an expected end, and it may not lie in the past. In any other
            // state the field has to be back at 0, so leaving the running state must clear it.
            if (job.status().value() == VnStatus::Running)
                QVERIFY(job.eta().value() >= model.now());
            else
                QCOMPARE(job.eta().value(), 0);
            QVERIFY(job.lastUpdate().value() <= model.now());
        }
        QVERIFY2(finishedNow > 50, qPrintable(QString::number(finishedNow)));
        QVERIFY(failedNow > 0);

        // workers carry their running instances and the slots they use
        for (const vornfarm::Worker& worker : model.workers()) {
            int slotsUsed = 0;
            for (const VnSubjob* instance : worker.host().subjobs())
                slotsUsed += instance->processorCount();
            // The worker's own figure must equal the sum over the instances it lists. If an
            // instance went without giving its slots back, or gave them back twice, the two would
            // part.
            QCOMPARE(worker.processorsInUse(), slotsUsed);
            // A fully locked worker has a total of 0 yet may still have slots in use, so the upper
            // limit is not applied to it.
            QVERIFY(worker.processorsInUse() <= qMax(worker.processorsTotal(), 0) ||
                    worker.processorsTotal() == 0);
        }
    }

    // Each frame that ran to an end is looked up in three independent ways that must agree: the
    // history entries, the library's reader working from the log folder, and the offset cutter
    // above. A change to the wording or order of log lines shows up here first.
    void logsCutWithBothCutters()
    {
        QReadLocker locker(&m_demo->model().lock());
        const vornfarm::Model& model = m_demo->model();
        const vornfarm::LogFolder logs(m_demo->stateDir());
        int checkedFrames = 0;
        int checkedFailures = 0;
        for (const auto& entry : model.jobs()) {
            const VnJob& job = entry.second;
            const QMap<QString, QList<int>> ran = workRanOnInstance(model.history().of(job.id()));
            QMap<int, QMap<QString, QStringList>> outSections;
            QMap<int, QMap<QString, QStringList>> errSections;
            // Several frames share one instance and therefore one log file, so each file is read
            // and cut once per instance and the frames below pick their section by name.
            for (const VnSubjob* instance : job.subjobs()) {
                const QString out = readAll(logs.instanceLog(job.id(), instance->id(), 1));
                const QString err = readAll(logs.instanceLog(job.id(), instance->id(), 2));
                QVERIFY(out.endsWith(QLatin1Char('\n')));
                QVERIFY(err.isEmpty() || err.endsWith(QLatin1Char('\n')));
                outSections[instance->id()] = clientSections(out, job.id(), instance->id());
                errSections[instance->id()] = clientSections(err, job.id(), instance->id());
            }
            for (const VnWork* work : job.agenda()) {
                const int status = work->status().value();
                // Frames that never got an instance have no section, and unfinished or killed ones
                // need not be followed by the request line that the checks below demand. A killed
                // instance, for example, ends its log with "killed, exiting".
                if (work->subId() < 0 || !work->isFinished() || status == VnStatus::Killed)
                    continue;
                const QString name = qs(work->name());
                const int sub = work->subId();
                const QString gotWork =
                    QStringLiteral("got work: %1:%2 - running").arg(job.id()).arg(name);
                const QString requesting =
                    QStringLiteral("requesting work for: %1.%2").arg(job.id()).arg(sub);

                // history: the last instance the frame ran on
                QVERIFY2(!ran.value(name).isEmpty(), qPrintable(name));
                // A frame may have run on several instances. The last one in the history must be
                // the one the frame names, because the log to show is chosen by it.
                QCOMPARE(ran.value(name).last(), sub);

                // the library's cutter, through the map file
                VnCommand command;
                // The id is filled by field number: 1 is the job id, 2 the item name. The trailing
                // 1 in the read call picks the same stream that was read as "out" above.
                auto* workId = new VnWorkId;
                RecordFields::put(*workId, 1, job.id());
                RecordFields::put(*workId, 2, work->name());
                command.workIdList().append(workId);
                VnLogList read;
                vn_read_logs_from_directory(read, vornfarm::toWire(logs.root()), command, 1);
                QCOMPARE(read.count(), 1);
                QCOMPARE(read.at(0)->subId(), sub);
                const QString libraryCut = qs(read.at(0)->data());
                QVERIFY(libraryCut.contains(gotWork));
                // Equal counts mean that every "got work" line in the cut is for this frame, so no
                // part of a neighbour's section has slipped in. A retried frame may still bring
                // more than one of its own.
                QCOMPARE(libraryCut.count(QStringLiteral("got work: ")), libraryCut.count(gotWork));

                // the log cache's cutter: from the "got work" line to the next request
                const QStringList cut = outSections.value(sub).value(name);
                // Three lines are the least possible: the empty one, the "got work" line and the
                // closing request.
                QVERIFY2(cut.size() >= 3, qPrintable(name));
                // The cut begins with the line break before the section, a result of the
                // one-character shift in clientSections(), so splitting it gives an empty first
                // line.
                QCOMPARE(cut.first(), QString());
                QVERIFY(cut.at(1).endsWith(gotWork));
                QVERIFY(cut.last().endsWith(requesting));
                // The line has to open with something in square brackets, then a blank, then a
                // name ending in a bracketed number before the colon.
                QVERIFY(QRegularExpression(QStringLiteral("^\\[.+\\] .+\\[\\d+\\]: got work"))
                            .match(cut.at(1))
                            .hasMatch());
                for (const QString& path : outputPaths(*work)) {
                    // Exactly one line per output path: none would mean an output was not logged,
                    // two that another run's lines got into the section.
                    QVERIFY(cut.filter(QStringLiteral(": wrote ") + path).size() == 1);
                    QVERIFY(libraryCut.contains(QStringLiteral(": wrote ") + path));
                }
                if (status == VnStatus::Failed) {
                    // The error stream is cut by the same rule, so it too must carry the "got
                    // work" and request lines around the error text, not just the error itself.
                    const QStringList errCut = errSections.value(sub).value(name);
                    QVERIFY(errCut.filter(QStringLiteral("ERROR: frame ")).size() >= 1);
                    QVERIFY(errCut.last().endsWith(requesting));
                    ++checkedFailures;
                }
                ++checkedFrames;
            }
        }
        // These minimums keep the test from passing with nothing checked, which would happen if
        // the filter above let no frame through.
        QVERIFY(checkedFrames > 200);
        QVERIFY(checkedFailures >= 4);
    }

    // Asks for logs by instance, where the previous test asked by frame, and checks the map file
    // and the service logs beside them.
    void instanceLogsAndSizes()
    {
        QReadLocker locker(&m_demo->model().lock());
        const VnJob* job = jobNamed(m_demo->model(), QStringLiteral("hero_lighting_v021"));
        QVERIFY(job);
        const vornfarm::LogFolder logs(m_demo->stateDir());
        VnCommand command;
        auto* whole = new VnJobId(job->id());
        whole->setSubId(-1); // counts as instance 0
        command.jobIdList().append(whole);
        // Even with a "len" of 0 the answer must report the size of the whole file, which is
        // compared with the file on disk.
        command.filterList().append(new VnFilter("len", "0"));
        VnLogList read;
        vn_read_logs_from_directory(read, vornfarm::toWire(logs.root()), command, 1);
        QCOMPARE(read.count(), 1);
        QCOMPARE(read.at(0)->subId(), 0);
        QCOMPARE(read.at(0)->fullSize(), QFileInfo(logs.instanceLog(job->id(), 0, 1)).size());
        QVERIFY(read.at(0)->fullSize() > 0);
        // the map names each frame that ran, first match wins
        const QStringList lines = readAll(logs.mapFile(job->id())).split('\n', Qt::SkipEmptyParts);
        int ran = 0;
        for (const VnWork* work : job->agenda())
            ran += work->subId() >= 0 ? 1 : 0;
        // One line for each frame that has an instance: a retried frame must not appear twice, and
        // a frame that never ran must not appear at all.
        QCOMPARE(lines.size(), ran);
        QCOMPARE(lines.first().split('\t').size(), 5);
        // service logs
        QVERIFY(readAll(m_demo->stateDir() + "/logs/workerlog").contains("ERROR"));
        QVERIFY(readAll(m_demo->stateDir() + "/logs/supelog")
                    .contains(QStringLiteral("job %1 status running").arg(job->id())));
    }

    void imagesLoad()
    {
        QReadLocker locker(&m_demo->model().lock());
        int loaded = 0;
        QStringList missing;
        QStringList unreadable;
        for (const auto& entry : m_demo->model().jobs()) {
            for (const VnWork* work : entry.second.agenda()) {
                // Only complete frames, with or without warnings, promise their images; other
                // states are passed over.
                if (work->status().value() != VnStatus::Complete &&
                    work->status().value() != VnStatus::Warning)
                    continue;
                for (const QString& path : outputPaths(*work)) {
                    // Existence is tested before reading so that an absent file is not also
                    // counted as unreadable. Names are added once per path, so the one-element
                    // lists expected below mean exactly one absent and one broken image in the
                    // whole demo.
                    if (!QFile::exists(path)) {
                        missing << qs(entry.second.name());
                        continue;
                    }
                    QImageReader reader(path);
                    const QImage image = reader.read();
                    if (image.isNull()) {
                        unreadable << qs(entry.second.name());
                        continue;
                    }
                    QCOMPARE(image.size(), QSize(480, 270));
                    ++loaded;
                }
            }
        }
        // The demo contains one missing and one damaged image on purpose for the test: both must
        // still be there, and in these jobs, while everything else loads.
        QCOMPARE(missing, QStringList{"anim_playblast_v007"});
        QCOMPARE(unreadable, QStringList{"layout_cam_v003"});
        QVERIFY(loaded > 200);

        // one job writes two passes into two folders; chunks list every frame
        const VnJob* passes = jobNamed(m_demo->model(), "lighting_sq02_sh030");
        const QStringList paths = outputPaths(*passes->agenda().at(0));
        QCOMPARE(paths.size(), 2);
        QVERIFY(paths[0].endsWith("/beauty/lighting_sq02_sh030.0001.png"));
        QVERIFY(paths[1].endsWith("/depth/lighting_sq02_sh030_depth.0001.png"));
        const VnJob* chunked = jobNamed(m_demo->model(), "fx_smoke_v010");
        // The chunk "6-10" stands for five frames, so its single result has to list five paths.
        QCOMPARE(qs(chunked->agenda().at(1)->name()), QStringLiteral("6-10"));
        QCOMPARE(outputPaths(*chunked->agenda().at(1)).size(), 5);
    }

    // A run of # sets the least width: #### turns 7 into 0007, while a single # still writes 123
    // in full. A pattern without a token gives the same path for every frame.
    void outputPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("path");
        QTest::newRow("hashes") << "/o/a.####.png" << 7 << "/o/a.0007.png";
        QTest::newRow("printf") << "/o/a.%04d.exr" << 12 << "/o/a.0012.exr";
        QTest::newRow("plain printf") << "/o/a.%d.exr" << 12 << "/o/a.12.exr";
        QTest::newRow("short run") << "/o/a_#.png" << 123 << "/o/a_123.png";
        QTest::newRow("no token") << "/o/still.png" << 5 << "/o/still.png";
    }

    void outputPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(int, frame);
        QFETCH(QString, path);
        QCOMPARE(vornfarm::FrameOutput::path(pattern, frame), path);
    }

    // An item name is a number, a range or a range with a step: "1-9x4" goes 1, 5, 9. Any other
    // name falls back to the order number handed in, which is 3 for all rows and matters only to
    // the last.
    void framesOfItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVector<int>>("frames");
        QTest::newRow("one") << "17" << QVector<int>{17};
        QTest::newRow("chunk") << "1-4" << QVector<int>{1, 2, 3, 4};
        QTest::newRow("step") << "1-9x4" << QVector<int>{1, 5, 9};
        QTest::newRow("not a frame: the order") << "left_eye" << QVector<int>{3};
    }

    void framesOfItems()
    {
        QFETCH(QString, name);
        QFETCH(QVector<int>, frames);
        QCOMPARE(vornfarm::FrameOutput::frames(name, 3), frames);
        // a huge range is cut, not written a million times
        QCOMPARE(vornfarm::FrameOutput::frames("1-10000000", 1).size(),
                 vornfarm::FrameOutput::kMaxFramesPerItem);
    }

    // An absolute output path is moved below "outside" in the state folder and a relative one
    // below the job's own frames folder, so neither points at the real location. Both keep their
    // own extension; the one passed in is used only when the package names no output.
    void outputFromThePackage()
    {
        VnJob job;
        RecordFields::put(job, vornfarm::JobNumbers::kId, int32_t(42));
        // The parentheses and quotes inside the value are escaped with backslashes, otherwise the
        // first closing parenthesis would end the output field early. The path has to come out
        // with the conversion call and the quotes removed.
        RecordFields::put(
            job, vornfarm::JobNumbers::kData,
            VnString("(package=(submitType=nuke)(output=VN_CONVERT_PATH\\(\"/mnt/a.####.exr\"\\),"
                     "b/c.%03d.png))"));
        QCOMPARE(vornfarm::FrameOutput::patterns(job, "/state", "png"),
                 (QStringList{"/state/outside/mnt/a.####.exr", "/state/frames/42/b/c.%03d.png"}));
        job.setName("my shot/v2");
        RecordFields::put(job, vornfarm::JobNumbers::kData,
                          VnString("(package=(submitType=nuke))"));
        // With no output in the package the name is made from the job's: the blank and the slash
        // of "my shot/v2" become underscores, so the slash does not create another folder. A
        // four-digit frame token and the given extension follow.
        QCOMPARE(vornfarm::FrameOutput::patterns(job, "/state", "exr"),
                 QStringList{"/state/frames/42/my_shot_v2.####.exr"});
    }

    void outputsNeverReplaceForeignFiles()
    {
        // A second folder that does not belong to the farm stands for a place where other files
        // live.
        QTemporaryDir outside;
        const QString state = m_dir.filePath("images-state");
        vornfarm::FrameImages images(state, "png", QSize(32, 18));
        const QString foreign = outside.filePath("mine.0001.png");
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        // The refusal depends on the file being there already and lying outside the state folder.
        // The content is read back as well, since a writer that truncated the file before refusing
        // would also return false.
        QVERIFY(!images.writeOne({foreign, 1, 1, false}));
        QCOMPARE(readAll(foreign), QStringLiteral("precious"));
        // a new file outside is written, as a render would; inside, files are replaced
        QVERIFY(images.writeOne({outside.filePath("new.0001.png"), 1, 1, false}));
        QVERIFY(images.writeOne({state + "/frames/1/a.png", 1, 1, false}));
        // Writing the same path a second time must succeed inside the state folder, as a retried
        // frame writes its images again. The folders are not created here, so the writer has to
        // make them.
        QVERIFY(images.writeOne({state + "/frames/1/a.png", 1, 2, false}));
        QCOMPARE(QImageReader(state + "/frames/1/a.png").size(), QSize(32, 18));
        // a format nothing in this process writes leaves no file
        QVERIFY(!vornfarm::FrameImages::haveExr());
        QVERIFY(!images.writeOne({state + "/frames/1/a.dpx", 1, 1, false}));
        QVERIFY(!QFile::exists(state + "/frames/1/a.dpx"));
    }

    // With a fail rate of 1 each run fails after 2 seconds. Two retries allow three runs in all,
    // with a wait of 3 seconds before each retry.
    void retriesThenFailure()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.failRate = 1.0;
        options.frameSecondsMin = options.frameSecondsMax = 2;
        auto farm = startFarm(options);
        const int32_t id = submit(*farm, 1, [](VnJob& job) {
            job.setRetryWork(2);
            job.setRetryworkDelay(3);
        });
        farm->tick(1); // dispatched
        farm->tick(2); // fails, retry 1 waits 3 s
        {
            QReadLocker locker(&farm->model().lock());
            const VnJob* job = farm->model().job(id);
            QCOMPARE(int(job->agenda().at(0)->status().value()), int(VnStatus::Failed));
            // The count goes up at the moment of failure, not when the frame is taken again. Until
            // then the frame reads failed while its job reads pending, so the job's status cannot
            // be derived from the frames' states alone.
            QCOMPARE(
                RecordFields::get<int32_t>(*job->agenda().at(0), vornfarm::WorkNumbers::kRetry), 1);
            QCOMPARE(qs(job->status().name()), QStringLiteral("pending")); // a retry is due
        }
        farm->tick(3);
        {
            QReadLocker locker(&farm->model().lock());
            // After the 3-second wait the frame must have left the failed state, whether it is
            // waiting for an instance or already running again.
            QVERIFY(farm->model().job(id)->agenda().at(0)->status().value() != VnStatus::Failed);
        }
        // Thirty ticks are ample for what is left: two runs of 2 seconds and one more wait of 3.
        farm->tick(30);
        QReadLocker locker(&farm->model().lock());
        const VnJob* job = farm->model().job(id);
        QCOMPARE(qs(job->status().name()), QStringLiteral("failed"));
        // The count stops at 2 although there were three failures, because the last failure starts
        // no further retry.
        QCOMPARE(RecordFields::get<int32_t>(*job->agenda().at(0), vornfarm::WorkNumbers::kRetry),
                 2);
        QStringList comments;
        for (const VnHistory& entry : farm->model().history().of(id))
            comments << qs(entry.comment());
        QCOMPARE(comments.filter("failed: simulated error").size(), 3);
        QVERIFY(comments.contains("failed: simulated error (retry 2 of 2)"));
        QVERIFY(comments.contains("status failed"));
        QVERIFY(job->timeComplete().value() > 0);
        for (const VnSubjob* instance : job->subjobs())
            QCOMPARE(qs(instance->status().name()), QStringLiteral("failed"));
    }

    // One tick shares 16 slots among four jobs. Frames last 100 seconds, so no slot comes free and
    // the result shows the first round alone. The jobs are submitted with the lowest priority
    // first: going by age would give it most of the slots and fail the test.
    void dispatchFollowsTheRules()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.failRate = 0;
        options.frameSecondsMin = options.frameSecondsMax = 100;
        auto farm = startFarm(options);
        {
            QWriteLocker locker(&farm->model().lock());
            farm->model().workers().clear(); // no local worker: the slots below are all there is
        }
        addWorkers(*farm, 2, 4);                              // w0, w1: 4 slots each
        addWorkers(*farm, 1, 8, QStringLiteral("linux,gpu")); // w2: 8 slots, gpu
        const int32_t low = submit(*farm, 10, [](VnJob& job) {
            job.setPriority(10);
            job.setCpus(10);
        });
        const int32_t gpu = submit(*farm, 10, [](VnJob& job) {
            job.setPriority(50);
            job.setCpus(10);
            job.setGroups("gpu");
            job.setReservations("host.processors=3");
        });
        // Asks for 5 instances but allows at most 2, on w1 alone. It therefore takes 2 of the 4
        // slots there and leaves 2.
        const int32_t pinned = submit(*farm, 10, [](VnJob& job) {
            job.setPriority(90);
            job.setCpus(5);
            job.setMaxCpus(2);
            job.setHosts("w1");
        });
        // The highest priority of all, yet every worker is excluded. It must stay pending without
        // holding up the jobs behind it.
        const int32_t omitted = submit(*farm, 4, [](VnJob& job) {
            job.setPriority(99);
            job.setOmitHosts("w0,w1,w2");
        });
        farm->tick(1);
        QReadLocker locker(&farm->model().lock());
        // Lists the host of each instance in the job's order. It takes no lock itself and relies
        // on the one held since the tick.
        const auto hostsOf = [&](int32_t id) {
            QStringList hosts;
            for (const VnSubjob* instance : farm->model().job(id)->subjobs())
                hosts << qs(instance->host());
            return hosts;
        };
        QCOMPARE(hostsOf(omitted), QStringList());            // nowhere to go
        QCOMPARE(hostsOf(pinned), (QStringList{"w1", "w1"})); // max_cpus caps cpus
        // Two instances of 3 slots use 6 of the 8 on w2. A third would need 9, so it is not
        // started even though 2 slots are free.
        QCOMPARE(hostsOf(gpu), (QStringList{"w2", "w2"}));    // 3 slots each of 8
        // Four slots on w0, two on w1 beside the pinned job and two on w2 beside the gpu job make
        // 8, fewer than the 10 it asked for. A job without a group may thus use the gpu worker
        // too.
        QCOMPARE(hostsOf(low).size(), 4 + 2 + 2);             // what is left
        QCOMPARE(qs(farm->model().job(omitted)->status().name()), QStringLiteral("pending"));
        for (const vornfarm::Worker& worker : farm->model().workers())
            QVERIFY(worker.processorsInUse() <= worker.processorsTotal());
        // 6 slots for the gpu job and 2 for the low one: the worker is filled exactly.
        QCOMPARE(farm->model().worker("w2")->processorsInUse(), 8);
    }

    // A single slot and two jobs: the one put in front must get it although its priority is 1
    // against 90.
    void shovedJobGoesFirst()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.frameSecondsMin = options.frameSecondsMax = 100;
        auto farm = startFarm(options);
        {
            QWriteLocker locker(&farm->model().lock());
            farm->model().workers().clear();
        }
        addWorkers(*farm, 1, 1);
        const int32_t urgent = submit(*farm, 1, [](VnJob& job) { job.setPriority(90); });
        const int32_t shoved = submit(*farm, 1, [](VnJob& job) { job.setPriority(1); });
        {
            QWriteLocker locker(&farm->model().lock());
            farm->model().shovedJobs().insert(shoved);
        }
        farm->tick(1);
        QReadLocker locker(&farm->model().lock());
        QCOMPARE(farm->model().job(shoved)->subjobs().count(), 1);
        QCOMPARE(farm->model().job(urgent)->subjobs().count(), 0);
        // The mark works once. If it stayed after the dispatch, the job would keep going ahead of
        // the others.
        QVERIFY(!farm->model().shovedJobs().contains(shoved));
    }

    // Failures are switched off and frames last 50 seconds, so whatever fails within these 23
    // ticks was failed by a timeout callback and nothing else.
    void callbacksOfTheTick()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.failRate = 0;
        options.frameSecondsMin = options.frameSecondsMax = 50;
        auto farm = startFarm(options);
        int32_t startAt = 0;
        {
            QReadLocker locker(&farm->model().lock());
            startAt = farm->model().now() + 5;
        }
        // Builds a callback from its trigger and its code, both written by field number. The jobs
        // below own neither helper nor lambda, just the callbacks appended to them.
        const auto withCallback = [](const QString& triggers, const QString& code) {
            auto* callback = new VnCallback;
            RecordFields::put(*callback, vornfarm::CallbackNumbers::kTriggers,
                              vornfarm::toWire(triggers));
            RecordFields::put(*callback, vornfarm::CallbackNumbers::kCode, vornfarm::toWire(code));
            return callback;
        };
        const int32_t delayed = submit(*farm, 1, [&](VnJob& job) {
            job.status() = VnStatus(VnStatus::Blocked);
            job.callbacks().append(
                withCallback(QStringLiteral("dummy-time-self-%1").arg(startAt), "unblock-self"));
        });
        const int32_t frameTimeout = submit(*farm, 2, [&](VnJob& job) {
            job.setAgendaTimeout(15);
            job.callbacks().append(withCallback("timeout-work-self-*", "fail-work-self"));
        });
        const int32_t instanceTimeout = submit(*farm, 2, [&](VnJob& job) {
            job.setTimeout(20);
            job.callbacks().append(withCallback("timeout-subjob-self-*", "fail-subjob-self"));
        });
        // Three ticks stay short of the start time five seconds ahead, so the job must still be
        // blocked; the twenty that follow pass it.
        farm->tick(3);
        {
            QReadLocker locker(&farm->model().lock());
            QCOMPARE(qs(farm->model().job(delayed)->status().name()), QStringLiteral("blocked"));
        }
        farm->tick(20);
        QReadLocker locker(&farm->model().lock());
        const vornfarm::Model& model = farm->model();
        QVERIFY(model.job(delayed)->status().value() != VnStatus::Blocked);
        QVERIFY(!model.job(delayed)->subjobs().isEmpty());
        // a frame outliving 15 s fails (and, retried at once, is taken again)
        QCOMPARE(RecordFields::get<int32_t>(*model.job(frameTimeout)->agenda().at(0),
                                            vornfarm::WorkNumbers::kRetry),
                 1);
        // A frame's timeout fails the frame only and its instance goes on. After 23 ticks the
        // second run is still younger than 15 seconds, which is why the retry count above is
        // exactly 1.
        QCOMPARE(qs(model.job(frameTimeout)->subjobs().at(0)->status().name()),
                 QStringLiteral("running"));
        // an instance outliving 20 s fails, and its frame with it
        QCOMPARE(qs(model.job(instanceTimeout)->subjobs().at(0)->status().name()),
                 QStringLiteral("failed"));
    }

    // An instance told to exit ends during the next tick, and only then are its slots given back.
    // The states a kill leaves are set by hand here, so the tick's part is tested apart from the
    // request handling.
    void killedInstancesExitOneTickLater()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.frameSecondsMin = options.frameSecondsMax = 100;
        auto farm = startFarm(options);
        const int32_t id = submit(*farm, 3);
        farm->tick(1);
        {
            // what a kill request leaves behind
            QWriteLocker locker(&farm->model().lock());
            VnJob* job = farm->model().job(id);
            RecordFields::put(*job->subjobs().at(0), vornfarm::SubjobNumbers::kStatus,
                              VnStatus(VnStatus::Exiting));
            for (VnWork* work : job->agenda())
                RecordFields::put(*work, vornfarm::WorkNumbers::kStatus,
                                  VnStatus(VnStatus::Killed));
            job->status() = VnStatus(VnStatus::Killed);
        }
        farm->tick(1);
        QReadLocker locker(&farm->model().lock());
        const VnJob* job = farm->model().job(id);
        QCOMPARE(qs(job->subjobs().at(0)->status().name()), QStringLiteral("killed"));
        QCOMPARE(qs(job->status().name()), QStringLiteral("killed"));
        QCOMPARE(farm->model().localWorker()->processorsInUse(), 0);
        // Only the first instance was told to exit, so the worker can be empty only because this
        // job had no other.
        QVERIFY(farm->model().localWorker()->host().subjobs().isEmpty());
    }

    // Requests and ticks together: a job submitted over the wire runs, a kill stops it a tick
    // later, a retry sends it round again, and its history keeps one clock throughout.
    void requestsAndTicksTogether()
    {
        QTemporaryDir dir;
        Options options = farmOptions(dir.path(), Options::Seed::Empty);
        options.failRate = 0;
        options.frameSecondsMin = options.frameSecondsMax = 4;
        auto farm = startFarm(options);
        const quint16 port = quint16(farm->ports().supervisor);
        // Requests are sent under the account running the test, and the same name is looked for
        // later in the history's "kill by" and "retry by" entries.
        const QByteArray me = vornfarm::Users::currentAccount().toUtf8();

        VnJobList list;
        auto* job = new VnJob;
        job->setName("over the wire");
        for (const char* name : {"1", "2", "3"})
            job->agenda().append(namedWork(name));
        list.append(job);
        const ClientResult submitted = clientExchange(port, requestPayload(200, &list, me));
        QVERIFY(submitted.reply);
        const auto* result = dynamic_cast<const VnResult*>(submitted.reply->content());
        // The cast gives null when the reply is of another type, and the count is checked before
        // the id is read from the first entry.
        QVERIFY(result && result->jobIdList().count() == 1);
        const int32_t id = result->jobIdList().at(0)->id();

        farm->tick(5); // the first frame is done, the second runs
        // The code goes both into the command and into the message around it. QVERIFY returns from
        // the lambda only, so a failed request is recorded but the test goes on. It is called with
        // no model lock held, since the farm has to answer in the meantime.
        const auto command = [&](int code) {
            VnCommand request;
            request.setAction(code);
            request.jobIdList().append(new VnJobId(id));
            const ClientResult reply = clientExchange(port, requestPayload(code, &request, me));
            QVERIFY(reply.reply);
        };
        command(207);
        farm->tick(1);
        const vornfarm::LogFolder logs(farm->stateDir());
        {
            QReadLocker locker(&farm->model().lock());
            const VnJob* stored = farm->model().job(id);
            QCOMPARE(qs(stored->status().name()), QStringLiteral("killed"));
            QCOMPARE(qs(stored->subjobs().at(0)->status().name()), QStringLiteral("killed"));
            // A kill leaves frames that were already complete as they are; only unfinished work is
            // affected.
            QCOMPARE(qs(stored->agenda().at(0)->status().name()), QStringLiteral("complete"));
            QVERIFY(readAll(logs.instanceLog(id, 0, 1)).endsWith("killed, exiting\n"));
            QCOMPARE(farm->model().localWorker()->processorsInUse(), 0);
        }
        command(220);
        // Twenty seconds are enough even for all three frames of 4 seconds one after another.
        farm->tick(20);
        QReadLocker locker(&farm->model().lock());
        const VnJob* stored = farm->model().job(id);
        QCOMPARE(qs(stored->status().name()), QStringLiteral("complete"));
        // The killed instance stays in the job's list and the retry adds a new one, so its log and
        // its history keep their number.
        QCOMPARE(stored->subjobs().count(), 2);
        QStringList comments;
        int32_t previous = 0;
        for (const VnHistory& entry : farm->model().history().of(id)) {
            // Entries written by requests and entries written by ticks must use the same clock,
            // otherwise a stamp would step backwards where the two meet.
            QVERIFY(entry.stamp().value() >= previous);
            previous = entry.stamp().value();
            comments << qs(entry.comment());
        }
        const int started =
            comments.indexOf(QStringLiteral("instance %1.0 started on localhost").arg(id));
        const int killed = comments.indexOf("kill by " + QString::fromUtf8(me));
        const int exited = comments.indexOf(QStringLiteral("instance %1.0 exited killed").arg(id));
        const int retried = comments.indexOf("retry by " + QString::fromUtf8(me));
        // indexOf() gives -1 for an entry that is not there. Since the first index must be at
        // least 0 and each one greater than the one before, the chain also proves that all five
        // were found.
        QVERIFY(started >= 0 && started < killed && killed < exited && exited < retried);
        QCOMPARE(comments.last(), QStringLiteral("status complete"));
    }

    void sameSeedSameFarm()
    {
        // The two runs use different state folders; with a shared one the second farm would load
        // what the first had saved and start 20 ticks ahead.
        const auto run = [this](const QString& name) {
            auto farm = startFarm(farmOptions(m_dir.filePath(name)));
            farm->tick(20);
            QReadLocker locker(&farm->model().lock());
            QStringList trace;
            for (const auto& entry : farm->model().jobs()) {
                QString line = qs(entry.second.status().name());
                for (const VnWork* work : entry.second.agenda())
                    line += QLatin1Char(' ') + qs(work->status().name()) +
                            QString::number(work->subId());
                trace << line;
            }
            return trace;
        };
        QCOMPARE(run("seed-a"), run("seed-b"));
    }

    // Three farms follow one another on the same state folder, then a fourth is told to reset.
    // Each lives in its own block, because it is the stopping at the block's end that writes the
    // state for the next.
    void snapshotReloads()
    {
        const QString state = m_dir.filePath("persist");
        QMap<int, QString> before;
        int historyBefore = 0;
        int32_t nextId = 0;
        {
            auto farm = startFarm(farmOptions(state));
            farm->tick(10);
            farm->set("users.alice", "0x3");
            QReadLocker locker(&farm->model().lock());
            // The whole encoded text of each job is kept, so a field that is lost or altered on
            // the way to disk and back is noticed without being named here.
            for (const auto& entry : farm->model().jobs())
                before.insert(entry.first, qs(const_cast<VnJob&>(entry.second).encodeToText()));
            historyBefore = farm->model().history().all().size();
            nextId = farm->model().nextJobId();
        } // stopping saves
        QVERIFY(vornfarm::Snapshot::exists(state));
        {
            auto farm = startFarm(farmOptions(state));
            // This farm is not ticked before the comparison, since a single tick would change
            // running jobs. The options still ask for the demo seed, so this also shows that a
            // saved state is preferred to seeding again.
            QReadLocker locker(&farm->model().lock());
            QCOMPARE(int(farm->model().jobs().size()), before.size());
            for (const auto& entry : farm->model().jobs())
                QCOMPARE(qs(const_cast<VnJob&>(entry.second).encodeToText()),
                         before.value(entry.first));
            QCOMPARE(farm->model().history().all().size(), historyBefore);
            // The next id must survive, or a job submitted after a restart could get the number of
            // an existing one along with its history and logs.
            QCOMPARE(farm->model().nextJobId(), nextId);
            QCOMPARE(farm->model().users().maskOf("alice"), 0x3u);
            QCOMPARE(farm->model().workers().size(), 12);
            QVERIFY(farm->model().localWorker());
        }
        {
            // instances that were running carry on
            auto farm = startFarm(farmOptions(state));
            farm->tick(30);
            QReadLocker locker(&farm->model().lock());
            const VnJob* hero = jobNamed(farm->model(), "hero_lighting_v021");
            int finishedAfter = 0;
            for (const VnWork* work : hero->agenda())
                finishedAfter += work->isFinished() ? 1 : 0;
            QVERIFY(finishedAfter > 0);
        }
        Options reset = farmOptions(state);
        reset.reset = true;
        auto fresh = startFarm(reset);
        QReadLocker locker(&fresh->model().lock());
        QCOMPARE(int(fresh->model().jobs().size()), 36);
        // After a reset the user must have the same rights as a name never configured, which shows
        // that the saved mask is gone without spelling out the default.
        QCOMPARE(fresh->model().users().maskOf("alice"), fresh->model().users().maskOf("nobody"));
    }

    // A tick in slices lets others at the model between jobs. Whoever looks then finds each
    // job before or after its tick, never half way (its frame counts match its frames), and
    // what they change meanwhile (a job removed, a priority set) neither breaks the tick nor is
    // undone by it. Left alone, the sliced farm ticks exactly as the one ticked at once.
    void tickInSlicesShowsWholeJobs()
    {
        ScaleModel whole(2000, 40);
        ScaleModel sliced(2000, 40);
        // A slice of 0 ms lets the tick pause as often as it can, which gives the most chances of
        // catching a job half done.
        sliced.scheduler->setSliceMs(0);
        int breaths = 0;
        int halfTicked = 0;
        // Runs in each pause of the tick. It recounts the frames of each live job and compares
        // them with the stored tally; a job updated in its frames but not yet in its counts shows
        // up as a difference. The lookup may give null, so that is tested first.
        const auto look = [&] {
            ++breaths;
            for (int32_t id : sliced.model.liveJobs()) {
                const VnJob* job = sliced.model.job(id);
                if (job &&
                    !sameCounts(vornfarm::FarmEvents::tallyOf(job->agenda()), job->todoTally()))
                    ++halfTicked;
            }
        };
        for (int tick = 0; tick < 10; ++tick) {
            whole.scheduler->tick();
            sliced.scheduler->tick(look);
        }
        // Ten ticks with more than 40 pauses each. Without this a tick that never paused would
        // pass the next check unexamined.
        QVERIFY2(breaths > 10 * 40, qPrintable(QString::number(breaths)));
        QCOMPARE(halfTicked, 0);
        QCOMPARE(sliced.trace(), whole.trace());

        // Others' changes between two jobs of a tick.
        const int32_t removed = *sliced.model.liveJobs().rbegin();
        // Both ids are copied out of the set before the tick, since removing the job changes the
        // set they came from.
        const int32_t reprioritized = *sliced.model.liveJobs().begin();
        bool changed = false;
        sliced.scheduler->tick([&] {
            // std::exchange returns the old value, so only the first pause makes the changes and
            // the later ones return at once.
            if (std::exchange(changed, true))
                return;
            sliced.model.removeJob(removed);
            sliced.model.job(reprioritized)->setPriority(777);
        });
        QVERIFY(changed);
        QVERIFY(!sliced.model.job(removed));
        // The set of live jobs is checked besides the job itself: a tick still holding the id
        // could otherwise put it back after the removal.
        QCOMPARE(int(sliced.model.liveJobs().count(removed)), 0);
        QCOMPARE(sliced.model.job(reprioritized)->priority(), 777);
        // One more complete tick after the interference, to see that the remaining jobs are still
        // counted correctly.
        sliced.scheduler->tick(look);
        QCOMPARE(halfTicked, 0);
    }

    // A running job whose frames and instances did not change keeps the end it was given
    // and is not sent again: only what a tick changed goes to the feed.
    void quietJobsAreNotSent()
    {
        ScaleModel farm(2000, 40);
        // Three ticks get the farm going before the jobs are recorded.
        for (int tick = 0; tick < 3; ++tick)
            farm.scheduler->tick();
        struct Before
        {
            // The tallies are copied, since the ones in the jobs change with the next tick.
            VnStatusTally frames;
            VnStatusTally instances;
            int status;
            int32_t eta;
        };
        QMap<int32_t, Before> before;
        for (const auto& entry : farm.model.jobs()) {
            const VnJob& job = entry.second;
            if (job.status().value() == VnStatus::Running)
                before.insert(entry.first, {job.todoTally(), job.cpusTally(), job.status().value(),
                                            job.eta().value()});
        }
        // Discards what the ticks so far collected, so that the next call returns the changes of
        // exactly one tick.
        farm.model.takeChanges();
        farm.scheduler->tick();
        const vornfarm::Model::Changes sent = farm.model.takeChanges();
        const int32_t now = farm.model.now();
        int quiet = 0;
        int moved = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const VnJob& job = *farm.model.job(it.key());
            const bool same = job.status().value() == it->status &&
                              sameCounts(job.todoTally(), it->frames) &&
                              sameCounts(job.cpusTally(), it->instances);
            // A job counts as moved if its status or either tally differs from before, and then it
            // has to be among the changes sent.
            if (!same) {
                ++moved;
                QVERIFY(sent.jobs.count(it.key()));
            } else if (it->eta >= now) {
                ++quiet;
                QCOMPARE(job.eta().value(), it->eta);
                QVERIFY2(!sent.jobs.count(it.key()), qPrintable(QString::number(it.key())));
            }
        }
        // Both kinds have to occur, since with only quiet or only moved jobs one half of the rule
        // would go untested.
        QVERIFY2(quiet > 0 && moved > 0, qPrintable(QStringLiteral("%1 %2").arg(quiet).arg(moved)));
    }

    void scaleModeStarts()
    {
        Options options = farmOptions(m_dir.filePath("scale"), Options::Seed::Scale);
        options.jobs = 2000;
        options.workers = 40;
        options.churn = 20;
        options.frames = "off";
        auto farm = startFarm(options);
        QVERIFY(farm->isRunning());
        {
            QReadLocker locker(&farm->model().lock());
            const QMap<QString, int> counts = statusCounts(farm->model());
            QCOMPARE(int(farm->model().jobs().size()), 2000);
            QCOMPARE(farm->model().workers().size(), 40);
            // 1900 complete, 60 running and 40 pending or failed add up to the 2000 jobs asked
            // for, so no other status can occur.
            QCOMPARE(counts.value("complete"), 1900);
            QCOMPARE(counts.value("running"), 60);
            QCOMPARE(counts.value("pending") + counts.value("failed"), 40);
            // finished jobs left no logs
            const vornfarm::LogFolder logs(farm->stateDir());
            // Relies on the first job in the model's order being one of the finished ones.
            const VnJob& first = farm->model().jobs().begin()->second;
            QVERIFY(!QFileInfo::exists(logs.jobFolder(first.id())));
        }
        // one full query answers every job, without lists
        VnQuery query;
        ClientResult result = clientRequest(quint16(farm->ports().supervisor), 100, &query, 30000);
        QVERIFY(result.reply);
        const auto* jobs = dynamic_cast<const VnJobList*>(result.reply->content());
        QVERIFY(jobs);
        QCOMPARE(jobs->count(), 2000);
        // The query did not ask for the frames, so the jobs come without them, which keeps an
        // answer of 2000 jobs small.
        QVERIFY(jobs->at(0)->agenda().isEmpty());

        // churn: twenty job changes a second, each stamped
        int32_t before = 0;
        {
            QReadLocker locker(&farm->model().lock());
            before = farm->model().now();
        }
        farm->tick(5);
        QReadLocker locker(&farm->model().lock());
        int changedFinished = 0;
        for (const auto& entry : farm->model().jobs()) {
            // The stamp must be later than the clock read before the ticks, so jobs seeded as
            // finished and left alone since are not counted.
            if (entry.second.status().isFinished() && entry.second.lastUpdate().value() > before)
                ++changedFinished;
        }
        // Five ticks of twenty make about 100 changes. Only 50 are required, because one job may
        // be changed more than once and is counted a single time.
        QVERIFY2(changedFinished >= 50, qPrintable(QString::number(changedFinished)));
        // frames off: finished frames list their paths, and nothing is written
        QVERIFY(!QFileInfo::exists(farm->stateDir() + "/frames"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimulation)
#include "tst_simulation.moc"
