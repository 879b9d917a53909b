// A long job watched live: the program's main window against the stand-in farm, with one job of
// many frames submitted, selected, sorted, modified and rendered.
//   bench_longjob [FRAMES...]        (default 100000 1000000; each size in a process of its own)
//   e.g. build/bench/bench_longjob 100000 1000000      (a few minutes, several GB at 1000000)
// The run moves itself into the farm sandbox (a private loopback network, so the window finds the
// feed on its fixed ports) and under Xvfb, unless QT_QPA_PLATFORM=offscreen is set. Per size it
// starts `vornfarm --jobs 1 --workers W --tick-ms 0 --frame-seconds 1-2` (frames end within a
// round of ticks, so every round changes the job) and, in the measuring process, the
// program's real main window (its widgets, models, Python, job-information cache and proxy
// client, as the program builds them), then:
//   submit   the job sent through the farm's client library (tag 200) from a thread, not through
//            the submission form (another change owns that path); the time to the farm's answer
//   select   the job clicked in the job list: the time until its frames are rows of the frames
//            view, and the window's longest hold meanwhile
//   sort     a click on the frames' Name header: the time until the rows show that order, and the
//            window's longest hold
//   modify   the job's priority changed through the client library from a thread: the time until
//            the job's row has it, and the window's longest hold
//   render   ROUNDS times `vornfarm ctl tick=3`: each tick's time at the farm, the feed's lag (the
//            tick's answer to the job's changed row in the program's list source), the window's
//            longest hold, and how often the feed was lost (the program then reloads its lists)
// and the peak memory (VmHWM) of the program's process and of the farm's.
// The window's hold is the longest gap between two runs of a 5 ms timer on the window's thread.
#include "BenchSandbox.h"
#include "listdata/ListSource.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "python/PythonEnvironment.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/PythonModules.h"

#include "RecordFields.h"

#include "VnCommand.h"
#include "VnConnection.h"
#include "VnJob.h"
#include "VnMessage.h"
#include "VnModifyCommand.h"
#include "VnRequests.h"
#include "VnResult.h"
#include "VnWork.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int kWorkers = 200;
constexpr int kRounds = 6;
constexpr int kTicksPerRound = 3;
constexpr int kStepLimitMs = 600000;

// The longest time the window's thread went without running a 5 ms timer.
class HoldWatch
{
public:
    HoldWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    void restart()
    {
        m_longest = 0;
        m_since.restart();
    }
    qint64 longest() const { return qMax(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

double peakMb(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs the event loop until done() holds or the limit passes; false on the limit.
bool waitFor(const std::function<bool()>& done, int limitMs = kStepLimitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A blocking call on its own thread while the window's thread keeps its event loop.
template<class Result> Result offThread(const std::function<Result()>& call)
{
    Result result{};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = call();
        finished = true;
    });
    waitFor([&] { return finished.load(); });
    worker.join();
    return result;
}

void print(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

class FarmProcess
{
public:
    QTemporaryDir state;
    QProcess process;

    bool start()
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(state.filePath(QStringLiteral("farm.out")));
        process.start(QStringLiteral(VORNFARM_PROGRAM),
                      {"--jobs",          "1",   "--workers",      QString::number(kWorkers),
                       "--churn",         "0",   "--tick-ms",      "0",
                       "--frame-seconds", "1-2", "--port",         "0",
                       "--worker-port",   "0",   "--worker-names", "quad",
                       "--frames",        "off", "--state-dir",    state.path(),
                       "--reset"});
        return waitFor([this] { return port() > 0 || process.state() == QProcess::NotRunning; },
                       120000) &&
               port() > 0;
    }

    quint16 port() const { return bench::farmSupervisorPort(state.path()); }

    // `vornfarm ctl tick=N`, waited for on the event loop; its time in ms, or -1.
    double tick(int ticks)
    {
        QProcess control;
        control.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        control.start(QStringLiteral(VORNFARM_PROGRAM), {"ctl", "--port", QString::number(port()),
                                                         QStringLiteral("tick=%1").arg(ticks)});
        const bool ended =
            waitFor([&] { return control.state() == QProcess::NotRunning; }, kStepLimitMs);
        return ended && control.exitCode() == 0 ? timer.nsecsElapsed() / 1e6 : -1;
    }

    ~FarmProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(60000))
            process.kill();
        process.waitForFinished();
    }
};

// Submits one job of the given frames through the client library's wire form; its id or 0.
int submitJob(quint16 port, int frames)
{
    auto* job = new VnJob;
    job->setName("longjob");
    job->setPriority(100);
    vornfarm::RecordFields::assign(*job, 16, VnString("cmdline"));
    for (int frame = 1; frame <= frames; ++frame) {
        auto* work = new VnWork;
        vornfarm::RecordFields::assign(*work, 1, VnString(QByteArray::number(frame).constData()));
        job->agenda().append(work);
    }
    VnJobList list;
    list.append(job);
    VnMessage request(200);
    request.setUser("bench");
    request.setContent(&list);
    request.encode();
    const QByteArray payload(request.data(), request.size());
    request.setContent(nullptr);
    VnConnection connection("127.0.0.1", port, VnConnection::Tcp, kStepLimitMs);
    if (!connection.isConnected() || connection.send(payload.constData(), payload.size()) <= 0)
        return 0;
    int32_t length = 0;
    const std::unique_ptr<char[]> bytes = connection.receive(length);
    VnMessage reply;
    if (!bytes || reply.decode(bytes.get(), length) != VnDecodeOk)
        return 0;
    if (const auto* result = dynamic_cast<VnResult*>(reply.content()))
        return result->jobIdList().isEmpty() ? 0 : result->jobIdList().at(0)->id();
    if (const auto* ids = dynamic_cast<VnJobIdList*>(reply.content()))
        return ids->isEmpty() ? 0 : ids->at(0)->id();
    return 0;
}

bool modifyPriority(int id, int priority)
{
    VnModifyCommand command;
    command.jobIdList().append(new VnJobId(id));
    VnJob job;
    job.setPriority(priority);
    command.setJob(job);
    command.fieldList().append(new VnField("priority"));
    VnJobIdList modified;
    return vn_modify_jobs(command, modified);
}

std::shared_ptr<type::VornItem> jobRow(ui::widget::CustomModelViewDock* jobs, int id)
{
    for (const auto& item : jobs->items()) {
        if (item && item->data(0).toInt() == id)
            return item;
    }
    return nullptr;
}

int measureOne(int frames)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("VORN_TEST_DISMISS_DIALOGS", "1");
    qunsetenv("VN_SUPERVISOR");
    // As the program's main has it: local times without reading the zone file each time.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The farm's Python client beside the program, as the tests have it.
    qputenv("PYTHONPATH", VORN_PYTHON_API_DIR);
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    int argc = 1;
    char name[] = "bench_longjob";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    FarmProcess farm;
    if (!farm.start()) {
        std::fprintf(stderr, "the farm did not start\n");
        return 1;
    }
    qputenv("VN_CONFIG_DIR", QFile::encodeName(farm.state.path()));
    std::printf("frames %d\nworkers %d\n", frames, kWorkers);

    HoldWatch hold;
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    python::PythonEnvironment::start();
    auto window = std::make_unique<ui::VornUIMainWindow>();
    window->construct();
    window->resize(1600, 1000);
    window->show();
    ui::widget::CustomModelViewDock* jobs = window->mainListDock(true);
    QTreeView* framesTree = window->findChild<QTreeView*>(QStringLiteral("framesTree"));
    auto* framesDock = window->findChild<QDockWidget*>(QStringLiteral("framesDock"));
    if (!jobs || !framesTree || !framesDock)
        return 1;
    framesDock->show();
    framesDock->raise();
    if (!waitFor([&] { return !jobs->items().isEmpty(); }, 120000)) {
        std::fprintf(stderr, "the job list never filled\n");
        return 1;
    }
    print("program_shown_rss_peak_mb", peakMb(0));

    // The feed: the job's changed rows as the program's list source hands them over, and
    // every loss of the connection.
    int feedLosses = 0;
    int reloads = 0;
    qint64 lastChangeMs = 0;
    int watchedId = -1;
    int jobChanges = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(listdata::ListSource::jobs(), &listdata::ListSource::changed,
                     [&](const type::VornItemModelData& updated, const QVariantList&) {
                         if (updated.contains(QVariant(watchedId))) {
                             lastChangeMs = clock.elapsed();
                             ++jobChanges;
                         }
                     });
    QObject::connect(listdata::ListSource::jobs(), &listdata::ListSource::reloadRequired,
                     [&] { ++reloads; });
    QObject::connect(window->supervisorProxyClient(),
                     &proxy::VornSupervisorProxyClient::disconnected, [&] { ++feedLosses; });

    // Submit.
    hold.restart();
    QElapsedTimer step;
    step.start();
    const int id = offThread<int>([&] { return submitJob(farm.port(), frames); });
    print("submit_ms", step.nsecsElapsed() / 1e6);
    print("hold_submit_ms", hold.longest());
    if (id <= 0) {
        std::fprintf(stderr, "the farm took no job\n");
        return 1;
    }
    watchedId = id;
    step.restart();
    if (!waitFor([&] { return jobRow(jobs, id) != nullptr; })) {
        std::fprintf(stderr, "the job never reached the list\n");
        return 1;
    }
    print("submit_to_listed_ms", step.nsecsElapsed() / 1e6);
    print("farm_rss_peak_after_submit_mb", peakMb(farm.process.processId()));

    // Select.
    QAbstractItemModel* shown = framesTree->model();
    hold.restart();
    step.restart();
    jobs->selectById(id,
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current |
                         QItemSelectionModel::Rows,
                     true);
    const bool framesShown = waitFor([&] { return shown->rowCount() == frames; });
    print("select_to_frames_shown_ms", framesShown ? step.nsecsElapsed() / 1e6 : -1);
    print("hold_select_ms", hold.longest());
    print("program_rss_peak_after_select_mb", peakMb(0));

    // Sort by name: the first rows are those of the texts' order.
    QStringList first{QStringLiteral("1"), QStringLiteral("10")};
    QHeaderView* header = framesTree->header();
    hold.restart();
    step.restart();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                             header->height() / 2));
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) {
        QStringList names;
        for (int frame = frames; frame > frames - 20 && frame > 0; --frame)
            names.append(QString::number(frame));
        for (int frame = 1; frame < 100 && frame <= frames; ++frame)
            names.append(QString::number(frame));
        std::sort(names.begin(), names.end(), std::greater<QString>());
        first = names.mid(0, 2);
    }
    const bool sorted = waitFor([&] {
        return shown->rowCount() == frames && shown->index(0, 3).data().toString() == first.at(0) &&
               shown->index(1, 3).data().toString() == first.at(1);
    });
    print("sort_ms", sorted ? step.nsecsElapsed() / 1e6 : -1);
    print("hold_sort_ms", hold.longest());

    // Modify.
    hold.restart();
    step.restart();
    const bool modified = offThread<bool>([&] { return modifyPriority(id, 61); });
    const bool modifyShown = modified && waitFor([&] {
                                 const auto row = jobRow(jobs, id);
                                 return row && row->data(4).toInt() == 61;
                             });
    print("modify_to_row_ms", modifyShown ? step.nsecsElapsed() / 1e6 : -1);
    print("hold_modify_ms", hold.longest());

    // Render.
    QVector<double> tickMs;
    QVector<double> lagMs;
    qint64 renderHold = 0;
    QStringList progress;
    for (int round = 0; round < kRounds; ++round) {
        hold.restart();
        const qint64 before = lastChangeMs;
        tickMs.append(farm.tick(kTicksPerRound));
        const qint64 answered = clock.elapsed();
        if (waitFor([&] { return lastChangeMs != before && lastChangeMs >= answered - 5000; },
                    30000))
            lagMs.append(double(qMax<qint64>(0, lastChangeMs - answered)));
        else
            lagMs.append(-1);
        // Whatever the change set off in the window settles before the next round.
        waitFor([] { return false; }, 300);
        renderHold = qMax(renderHold, hold.longest());
        const auto row = jobRow(jobs, id);
        progress.append(row ? row->data(1).toString() + QLatin1Char('/') + row->data(2).toString()
                            : QStringLiteral("?"));
    }
    const auto list = [](const QVector<double>& values) {
        QStringList texts;
        for (double value : values)
            texts.append(QString::number(value, 'f', 0));
        return texts.join(QLatin1Char(' '));
    };
    std::printf("render_rounds %d\nticks_per_round %d\n", kRounds, kTicksPerRound);
    std::printf("farm_tick_ms %s\n", qPrintable(list(tickMs)));
    std::printf("job_progress %s\n", qPrintable(progress.join(QLatin1Char(' '))));
    std::printf("feed_lag_ms %s\n", qPrintable(list(lagMs)));
    print("feed_lag_max_ms", *std::max_element(lagMs.begin(), lagMs.end()));
    print("hold_render_ms", double(renderHold));
    print("feed_losses", feedLosses);
    print("job_changes_seen", jobChanges);
    print("list_reloads", reloads);
    print("program_rss_peak_mb", peakMb(0));
    // A farm that ended has no peak left to read.
    if (farm.process.state() == QProcess::Running)
        print("farm_rss_peak_mb", peakMb(farm.process.processId()));
    else
        std::printf("farm_exited %d\n", farm.process.exitCode());

    window->close();
    window.reset();
    python::PythonEnvironment::shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--one")
        return measureOne(QByteArray(argv[2]).toInt());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (qEnvironmentVariable("VORNFARM_SANDBOX") != QLatin1String("1"))
        return bench::inSandbox(args);
    QList<int> sizes;
    for (const QString& arg : args)
        sizes.append(arg.toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    int failures = 0;
    // Each size in a process of its own: its peak memory is its own.
    for (int frames : sizes) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), {"--one", QString::number(frames)});
        one.waitForFinished(-1);
        failures += one.exitStatus() == QProcess::NormalExit && one.exitCode() == 0 ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
