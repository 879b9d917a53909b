// The whole program at farm scale against the stand-in farm, beside the stock Qt tree.
//   bench_farmscale [JOBS [WORKERS [CHURN [FEED_SECONDS]]]]     (default 50000 2000 1000 60)
//   bench_farmscale --farm-only [JOBS [WORKERS [CHURN [SECONDS]]]]   the farm alone, no program
// e.g. build/bench/bench_farmscale 50000 2000 1000 60   (about three minutes)
// The run moves itself into the farm sandbox (a private loopback network, so the program finds
// the feed on its fixed ports) and under Xvfb, unless QT_QPA_PLATFORM=offscreen is set. It starts
// `vornfarm --jobs JOBS --workers WORKERS --churn CHURN` and the real program with its benchmark
// probe, which groups the job list by user, watches the event loop and the feed, types a filter
// into the job list's search field key by key (QKeyEvents sent by the probe) and writes JSON.
// Printed: start to the grouped list shown, against the stock tree's build (measured here, in a
// process of its own) plus the wire decode of the same job reply; the worst event-loop stall and
// the feed's lag (farm change to row in the program's model) under the churn; filter keystroke
// times, and a burst of keys typed while the filter runs (each key to its echo in the field);
// memory per job (RSS with the jobs less RSS with one job) against the stock tree's.
// The feed's lag is also split: the farm's share (change to the frame reaching this process over
// its own WebSocket) and the program's (that arrival to the row in its model). The farm holds
// its ticks until the list is shown. BENCH_PERF=<file> runs the program under `perf record -g`,
// BENCH_HEAPTRACK=<file> under heaptrack.
#include "BenchSandbox.h"
#include "TreeBench.h"

#include "FrameParser.h"
#include "supervisor/proxy/ProxyFrames.h"
#include "ui/VornUIMainWindow.h"

#include "VnJob.h"
#include "VnMessage.h"
#include "VnQuery.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using namespace bench;

constexpr int kStartLimitMs = 600000;
// The farm size at which the fixed part of a start is measured.
constexpr int kFixedStartJobs = 300;
// What the probe types into the job list's search field, and the stock proxy filters for.
constexpr const char* kFilterText = "maya_job_0123";

// The stock tree with a stock recursive filter proxy over it, shown expanded: the time from
// setting the filter text to the filtered rows painted.
void runStockFilter(int count, const QString& text)
{
    type::VornItemModelData jobs = allJobs(count);
    Stock stock;
    stock.build(jobs);
    jobs.clear();
    QSortFilterProxyModel proxy;
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterKeyColumn(-1);
    proxy.setSourceModel(&stock.model);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    view.expandAll();
    view.resize(1200, 800);
    view.show();
    settle();
    QElapsedTimer timer;
    timer.start();
    proxy.setFilterFixedString(text);
    view.expandAll();
    settle();
    print("filter_ms", timer.nsecsElapsed() / 1e6);
}

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

struct Sizes
{
    int jobs = 50000;
    int workers = 2000;
    int churn = 1000;
    int feedSeconds = 60;

    QStringList arguments() const
    {
        return {QString::number(jobs), QString::number(workers), QString::number(churn),
                QString::number(feedSeconds)};
    }
};

// The stand-in farm as a child process, on the fixed feed ports of the sandbox.
class FarmProcess
{
public:
    QTemporaryDir state;
    QProcess process;

    bool start(const QStringList& seed)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VORNFARM_PROGRAM),
                      seed + QStringList{"--port", "0", "--worker-port", "0", "--worker-names",
                                         "quad", "--frames", "off", "--state-dir", state.path(),
                                         "--reset"});
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("ready") && waited.elapsed() < kStartLimitMs) {
            if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
                break;
            output += process.readAll();
        }
        if (!output.contains("ready"))
            std::fprintf(stderr, "farm did not start:\n%s\n", output.constData());
        return output.contains("ready");
    }

    quint16 port() const { return bench::farmSupervisorPort(state.path()); }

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

// A request message as the client encodes it (content may be null).
QByteArray requestPayload(int tag, VnPack* content)
{
    VnMessage request(tag);
    if (content)
        request.setContent(content);
    request.encode();
    const QByteArray payload(request.data(), request.size());
    request.setContent(nullptr);
    return payload;
}

// The job list's query, answered by the farm: the reply's bytes, then the time to inflate and
// decode them as the client library does.
QMap<QString, double> measureWireDecode(quint16 port)
{
    VnQuery query;
    for (const QString& field : ui::VornUIMainWindow::jobQueryFields())
        query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
    const QByteArray payload = requestPayload(100, &query);

    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QByteArray frame;
    if (socket.waitForConnected(10000)) {
        socket.write(vornfarm::FrameCodec::encodeFrame(payload));
        while (socket.waitForReadyRead(120000))
            frame += socket.readAll();
    }
    const double fetchMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    vornfarm::FrameParser parser(int(qMin<qint64>(INT_MAX, qint64(1) << 30)));
    parser.feed(frame);
    VnMessage reply;
    int jobs = -1;
    if (parser.state() == vornfarm::FrameParser::State::Complete &&
        reply.decode(parser.payload().constData(), parser.payload().size()) == VnDecodeOk) {
        if (const auto* list = dynamic_cast<const VnJobList*>(reply.content()))
            jobs = list->count();
    }
    return {{QStringLiteral("reply_fetch_ms"), fetchMs},
            {QStringLiteral("reply_decode_ms"), timer.nsecsElapsed() / 1e6},
            {QStringLiteral("reply_mb"), frame.size() / 1e6},
            {QStringLiteral("reply_jobs"), jobs}};
}

// The feed as it leaves the farm: the same lag, measured at the wire rather than in the program,
// which tells the farm's share from the program's.
class WireFeedWatch : public QObject
{
public:
    // Arrival time and lag of every stamped change, and its arrival by job id and change time.
    QVector<QPair<qint64, double>> lags;
    QHash<QPair<int, qint64>, qint64> arrivals;
    QWebSocket socket;

    WireFeedWatch()
    {
        connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& frame) {
            const qint64 now = wallMs();
            type::NetworkMessage message;
            if (proxy::decodeLiveFrame(frame, message) != proxy::FrameStatus::Ok ||
                message.kind != type::NetworkMessage::JobsUpdated)
                return;
            for (const type::VornItemData& item : qAsConst(message.data)) {
                if (!item.element || !item.element->lastUpdate.isValid())
                    continue;
                const qint64 changed = item.element->lastUpdate.toMSecsSinceEpoch();
                if (changed % 1000 == 0)
                    continue;
                lags.append({now, double(now - changed)});
                arrivals.insert({item.element->numericId, changed}, now);
            }
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:50555")));
    }

    // Lags of the changes that arrived between from and to.
    QVector<double> between(qint64 from, qint64 to) const
    {
        QVector<double> found;
        for (const auto& lag : lags) {
            if (lag.first >= from && lag.first < to)
                found.append(lag.second);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// One request to the farm over a connection of its own, as the client sends it; the time to the
// whole reply in ms, or -1 when no reply came.
double timedRequest(quint16 port, int tag, VnPack* content)
{
    const QByteArray payload = requestPayload(tag, content);
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return -1;
    socket.write(vornfarm::FrameCodec::encodeFrame(payload));
    QByteArray reply;
    while (socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply.isEmpty() ? -1 : timer.nsecsElapsed() / 1e6;
}

// The farm's answers while it churns: a ping and a one-job query in turn, from a thread of
// their own, so that the feed's watch in this process is not held up.
class AnswerProbe
{
public:
    QVector<double> pings;
    QVector<double> queries;
    int unanswered = 0;

    void start(quint16 port, int jobs)
    {
        m_thread = std::thread([this, port, jobs] {
            int id = 1;
            while (!m_stop) {
                const double ping = timedRequest(port, 400, nullptr);
                VnQuery query;
                query.filterList().append(
                    new VnFilter(VnString("id"), VnString("="), VnString(int32_t(id))));
                const double one = timedRequest(port, 100, &query);
                // Spread over the farm: a prime step through the ids.
                id = int((qint64(id) + 7919) % qMax(1, jobs)) + 1;
                if (ping < 0 || one < 0)
                    ++unanswered;
                if (ping >= 0)
                    pings.append(ping);
                if (one >= 0)
                    queries.append(one);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~AnswerProbe() { stop(); }

    static double p99(QVector<double> values)
    {
        if (values.isEmpty())
            return -1;
        std::sort(values.begin(), values.end());
        return values.at(qMin(values.size() - 1, int(values.size() * 0.99)));
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The program with its probe, until it ends by itself; the JSON it wrote, plus its launch time.
QJsonObject runProgramOnce(const FarmProcess& farm, const QMap<QString, QString>& probe,
                           const std::function<void()>& onShown = {})
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("VN_CONFIG_DIR"), farm.state.path());
    environment.insert(QStringLiteral("VORN_TEST_DISMISS_DIALOGS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VORN_BENCH_REPORT"), home.filePath("bench.json"));
    environment.remove(QStringLiteral("VN_SUPERVISOR"));
    for (auto it = probe.cbegin(); it != probe.cend(); ++it)
        environment.insert(it.key(), it.value());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    const qint64 launched = wallMs();
    // BENCH_PERF=<file>: the program runs under perf record, for finding what dominates.
    // BENCH_HEAPTRACK=<file>: under heaptrack, for finding what holds the memory.
    const QString perfFile = qEnvironmentVariable("BENCH_PERF");
    const QString heapFile = qEnvironmentVariable("BENCH_HEAPTRACK");
    if (!heapFile.isEmpty() && onShown)
        program.start(QStringLiteral("heaptrack"),
                      {"-o", heapFile, QStringLiteral(VORNUI_PROGRAM)});
    else if (perfFile.isEmpty() || !onShown)
        program.start(QStringLiteral(VORNUI_PROGRAM), QStringList());
    else
        program.start(QStringLiteral("perf"),
                      {"record", "-g", "-o", perfFile, "--", QStringLiteral(VORNUI_PROGRAM)});

    QEventLoop loop;
    QObject::connect(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kStartLimitMs + 60000 * 10);
    // The probe writes its report a first time once the grouped list is shown.
    QTimer shownWatch;
    QObject::connect(&shownWatch, &QTimer::timeout, [&] {
        if (!QFile::exists(home.filePath("bench.json")))
            return;
        shownWatch.stop();
        if (onShown)
            onShown();
    });
    shownWatch.start(100);
    if (program.state() != QProcess::NotRunning)
        loop.exec();
    if (program.state() != QProcess::NotRunning) {
        std::fprintf(stderr, "the program did not end in time\n");
        program.kill();
        program.waitForFinished();
    }
    QFile file(home.filePath("bench.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the program wrote no report (exit %d)\n", program.exitCode());
        return {};
    }
    QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    report.insert(QStringLiteral("launched_ms"), double(launched));
    return report;
}

// The stand-in farm looks over all its jobs for the feed after every request, which at 50000
// jobs holds its loop for seconds; a start-up ping of the program that lands in such a look
// misses its one second and the program ends ("not found"). Such starts are tried again.
QJsonObject runProgram(const FarmProcess& farm, const QMap<QString, QString>& probe,
                       const std::function<void()>& onShown = {})
{
    constexpr int kAttempts = 4;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const QJsonObject report = runProgramOnce(farm, probe, onShown);
        if (!report.isEmpty() || attempt == kAttempts) {
            std::printf("program_starts %d\n", attempt);
            return report;
        }
        std::fprintf(stderr, "start %d of the program failed; again\n", attempt);
    }
    return {};
}

// Milliseconds from the program's launch to a moment the probe noted; -1 when it noted none.
double since(const QJsonObject& report, const char* key)
{
    if (!report.contains(QLatin1String(key)))
        return -1;
    return report.value(QLatin1String(key)).toDouble() -
           report.value(QStringLiteral("launched_ms")).toDouble();
}

double sub(const QJsonObject& report, const char* object, const char* key)
{
    return report.value(QLatin1String(object)).toObject().value(QLatin1String(key)).toDouble();
}

void goal(const char* name, double value, double limit, const char* unit)
{
    std::printf("goal %-28s %10.3f %s  limit %10.3f  %s\n", name, value, unit, limit,
                value <= limit ? "met" : "NOT MET");
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The fixed part of a start: launch to the main window's first paint at a small farm, beside
// the same run's bare QApplication with an empty QMainWindow and a bare PySide2 import, each
// the median of a few launches.
void measureFixedStart(int jobs)
{
    constexpr int kRuns = 3;
    QVector<double> program;
    QVector<double> stockWindow;
    QVector<double> pythonImport;
    {
        FarmProcess farm;
        if (!farm.start({"--jobs", QString::number(jobs), "--workers", "20"}))
            return;
        for (int run = 0; run < kRuns; ++run) {
            const QJsonObject report = runProgram(farm, {{"VORN_BENCH_JOBS", QString::number(jobs)},
                                                         {"VORN_BENCH_SETTLE_MS", "0"},
                                                         {"VORN_BENCH_FEED_SECONDS", "0"}});
            if (since(report, "window_shown_ms") >= 0)
                program.append(since(report, "window_shown_ms"));
        }
    }
    for (int run = 0; run < kRuns; ++run) {
        const qint64 launched = wallMs();
        const QMap<QString, double> window = runPart(QStringLiteral("window"), 0, 0);
        if (window.contains(QStringLiteral("painted_ms")))
            stockWindow.append(window.value(QStringLiteral("painted_ms")) - double(launched));
        QElapsedTimer timer;
        timer.start();
        QProcess python;
        // The system's interpreter, which the program embeds and which holds PySide2.
        python.start(QFile::exists(QStringLiteral("/usr/bin/python3"))
                         ? QStringLiteral("/usr/bin/python3")
                         : QStringLiteral("python3"),
                     {"-c", "import PySide2.QtWidgets"});
        if (python.waitForFinished(60000) && python.exitCode() == 0)
            pythonImport.append(timer.nsecsElapsed() / 1e6);
    }
    const double start = median(program);
    const double sum = median(stockWindow) + median(pythonImport);
    std::printf("fixed_start_jobs %d\nfixed_start_to_window_ms %.3f\nstock_window_shown_ms %.3f\n"
                "python_pyside2_import_ms %.3f\nratio_fixed_start_to_window_plus_import %.3f\n",
                jobs, start, median(stockWindow), median(pythonImport), sum > 0 ? start / sum : 0);
    goal("fixed_start_to_window", start, 2 * sum, "ms");
    std::fflush(stdout);
}

int measure(const Sizes& sizes)
{
    std::printf("jobs %d workers %d churn %d feed_seconds %d\n", sizes.jobs, sizes.workers,
                sizes.churn, sizes.feedSeconds);
    measureFixedStart(kFixedStartJobs);
    const QMap<QString, double> stock = runPart(QStringLiteral("stock"), sizes.jobs, 0);
    std::printf("stock_build_ms %.3f\nstock_memory_per_job_bytes %.3f\n", stock.value("build_ms"),
                stock.value("memory_per_job_bytes"));
    std::fflush(stdout);

    // The program's memory without the jobs: the same workers, one job, no feed.
    double baselineMb = 0;
    {
        FarmProcess farm;
        if (!farm.start({"--jobs", "1", "--workers", QString::number(sizes.workers)}))
            return 1;
        const QJsonObject base =
            runProgram(farm, {{"VORN_BENCH_JOBS", "1"}, {"VORN_BENCH_FEED_SECONDS", "0"}});
        baselineMb = base.value(QStringLiteral("rss_shown_mb")).toDouble();
        std::printf("baseline_rss_mb %.3f\n", baselineMb);
    }

    FarmProcess farm;
    if (!farm.start({"--jobs", QString::number(sizes.jobs), "--workers",
                     QString::number(sizes.workers), "--churn", QString::number(sizes.churn),
                     "--stamp-churn-ms", "--set", "scheduler.pause=1"}))
        return 1;
    const QMap<QString, double> wire = measureWireDecode(farm.port());
    for (auto it = wire.cbegin(); it != wire.cend(); ++it)
        std::printf("%s %.3f\n", qPrintable(it.key()), it.value());
    std::fflush(stdout);

    // The farm holds its ticks until the list is shown: a farm busy with its churn answers the
    // program's start-up ping too late, and the program gives up ("not found").
    WireFeedWatch watch;
    const quint16 port = farm.port();
    AnswerProbe answers;
    const int jobCount = sizes.jobs;
    const QJsonObject report =
        runProgram(farm,
                   {{"VORN_BENCH_JOBS", QString::number(sizes.jobs)},
                    {"VORN_BENCH_LEVELS", "User"},
                    {"VORN_BENCH_SETTLE_MS", "5000"},
                    {"VORN_BENCH_FEED_SECONDS", QString::number(sizes.feedSeconds)},
                    {"VORN_BENCH_FILTER", kFilterText}},
                   [port, &answers, jobCount] {
                       answers.start(port, jobCount);
                       QProcess control;
                       control.setStandardOutputFile(QProcess::nullDevice());
                       control.start(QStringLiteral(VORNFARM_PROGRAM),
                                     {"ctl", "--port", QString::number(port), "scheduler.pause=0"});
                       if (!control.waitForFinished(60000) || control.exitCode() != 0)
                           std::fprintf(stderr, "the farm's ticks could not be resumed\n");
                       else
                           std::fprintf(stderr, "farm ticks resumed\n");
                   });
    answers.stop();
    if (report.isEmpty())
        return 1;
    if (sub(report, "feed_lag", "records") == 0)
        std::fprintf(stderr, "no feed reached the program; the farm said:\n%s\n",
                     farm.process.readAll().right(4000).constData());
    QJsonObject shown = report;
    shown.remove(QStringLiteral("feed_changes"));
    std::printf("program_report %s\n",
                QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());

    const double shownMs = since(report, "shown_ms");
    const double budget = stock.value("build_ms") + wire.value("reply_decode_ms");
    std::printf("start_to_fetched_ms %.3f\nstart_to_rows_ms %.3f\nstart_to_grouped_shown_ms "
                "%.3f\n",
                since(report, "fetched_ms"), since(report, "rows_ms"), shownMs);
    std::printf("ratio_start_to_stock_build_plus_decode %.3f\n", budget > 0 ? shownMs / budget : 0);
    // The program's own share: from its job reply in (the farm's answer time left out) to the
    // grouped list shown.
    const double replyToShownMs = report.value(QStringLiteral("shown_ms")).toDouble() -
                                  report.value(QStringLiteral("reply_received_ms")).toDouble();
    std::printf("reply_to_grouped_shown_ms %.3f\nratio_reply_to_shown_to_stock_build_plus_decode "
                "%.3f\n",
                replyToShownMs, budget > 0 ? replyToShownMs / budget : 0);
    // Its parts: the reply decoded into records, then rows made, fetched rows in the models,
    // and the paint.
    std::printf("reply_records_decode_ms %.3f\nreply_decoded_to_fetched_ms %.3f\n"
                "fetched_to_rows_ms %.3f\nrows_to_shown_ms %.3f\n",
                report.value(QStringLiteral("reply_records_decode_ms")).toDouble(),
                report.value(QStringLiteral("fetched_ms")).toDouble() -
                    report.value(QStringLiteral("reply_received_ms")).toDouble() -
                    report.value(QStringLiteral("reply_records_decode_ms")).toDouble(),
                report.value(QStringLiteral("rows_ms")).toDouble() -
                    report.value(QStringLiteral("fetched_ms")).toDouble(),
                report.value(QStringLiteral("shown_ms")).toDouble() -
                    report.value(QStringLiteral("rows_ms")).toDouble());

    const double seconds = qMax(1, sizes.feedSeconds);
    std::printf("feed_records_per_s %.1f\nfeed_worst_stall_ms %.3f\nfeed_p99_stall_ms %.3f\n"
                "feed_stalls_over_50ms %d\n",
                sub(report, "feed_lag", "records") / seconds, sub(report, "stall_feed", "max_ms"),
                sub(report, "stall_feed", "p99_ms"), int(sub(report, "stall_feed", "over_50ms")));
    std::printf("feed_lag_samples %d\nfeed_lag_mean_ms %.3f\nfeed_lag_p99_ms %.3f\n"
                "feed_lag_max_ms %.3f\n",
                int(sub(report, "feed_lag", "samples")), sub(report, "feed_lag", "mean_ms"),
                sub(report, "feed_lag", "p99_ms"), sub(report, "feed_lag", "max_ms"));
    // The same lag as the changes leave the farm, over the same seconds: the farm's share.
    const qint64 feedStart = qint64(report.value(QStringLiteral("feed_start_ms")).toDouble());
    const QVector<double> wireLag =
        watch.between(feedStart, feedStart + qint64(sizes.feedSeconds) * 1000);
    if (!wireLag.isEmpty())
        std::printf("wire_lag_p50_ms %.3f\nwire_lag_p99_ms %.3f\nwire_lag_max_ms %.3f\n",
                    wireLag.at(wireLag.size() / 2), wireLag.at(int(wireLag.size() * 0.99)),
                    wireLag.last());
    // The churn the farm reached over the watched seconds: each stamped change once.
    std::printf("churn_asked_per_s %d\nchurn_achieved_per_s %.1f\n", sizes.churn,
                wireLag.size() / seconds);
    std::printf("farm_answers %d\nfarm_unanswered %d\nfarm_ping_p99_ms %.3f\n"
                "farm_one_job_query_p99_ms %.3f\n",
                answers.pings.size() + answers.queries.size(), answers.unanswered,
                AnswerProbe::p99(answers.pings), AnswerProbe::p99(answers.queries));
    // The program's own share: from a change's arrival at the wire to its row in the model.
    QVector<double> ownLag;
    for (const QJsonValue& change : report.value(QStringLiteral("feed_changes")).toArray()) {
        const QJsonArray fields = change.toArray();
        const auto arrived =
            watch.arrivals.constFind({fields.at(0).toInt(), qint64(fields.at(1).toDouble())});
        if (arrived != watch.arrivals.cend())
            ownLag.append(fields.at(2).toDouble() - double(*arrived));
    }
    std::sort(ownLag.begin(), ownLag.end());
    if (!ownLag.isEmpty())
        std::printf("program_lag_samples %d\nprogram_lag_p50_ms %.3f\nprogram_lag_p99_ms %.3f\n"
                    "program_lag_max_ms %.3f\n",
                    ownLag.size(), ownLag.at(ownLag.size() / 2),
                    ownLag.at(int(ownLag.size() * 0.99)), ownLag.last());
    std::printf("filter_keystroke_mean_ms %.3f\nfilter_keystroke_worst_ms %.3f\n"
                "filter_rows_typed %d\nfilter_rows_cleared %d\n",
                sub(report, "filter", "mean_ms"), sub(report, "filter", "max_ms"),
                report.value(QStringLiteral("rows_filtered")).toInt(),
                report.value(QStringLiteral("rows_after_filter")).toInt());
    // Typing filters once it pauses: the last key to the filtered list, against the stock
    // recursive filter proxy over the stock tree filtering for the same text.
    const double filteredMs = report.value(QStringLiteral("filter_applied_ms")).toDouble(-1);
    const double stockFilterMs = stock.value("filter_ms");
    std::printf("filter_last_key_to_filtered_ms %.3f\nstock_recursive_filter_ms %.3f\n"
                "ratio_filter_to_stock %.3f\n",
                filteredMs, stockFilterMs, stockFilterMs > 0 ? filteredMs / stockFilterMs : 0);
    // A key every 30 ms for 2 s, each while the filter pass of the key before runs: each key
    // from when it was due to the search field showing it, then the burst's last key to the
    // filtered list (the stock proxy filters at once).
    const double burstFilteredMs = sub(report, "burst", "filter_applied_ms");
    std::printf("filter_burst_keys %d\nfilter_burst_echo_p50_ms %.3f\n"
                "filter_burst_echo_worst_ms %.3f\nfilter_burst_worst_stall_ms %.3f\n"
                "filter_burst_last_key_to_filtered_ms %.3f\nfilter_burst_rows_filtered %d\n"
                "ratio_burst_filter_to_stock %.3f\n",
                int(sub(report, "burst", "echoed")), sub(report, "burst", "p50_ms"),
                sub(report, "burst", "max_ms"),
                report.value(QStringLiteral("burst"))
                    .toObject()
                    .value(QStringLiteral("stalls"))
                    .toObject()
                    .value(QStringLiteral("max_ms"))
                    .toDouble(),
                burstFilteredMs, int(sub(report, "burst", "rows_filtered")),
                stockFilterMs > 0 ? burstFilteredMs / stockFilterMs : 0);
    // A job picked in the list: the click to its frames listed, and the worst stall meanwhile.
    std::printf("select_to_frames_ms %.3f\nselect_worst_stall_ms %.3f\n",
                report.value(QStringLiteral("select_to_frames_ms")).toDouble(-1),
                sub(report, "stall_select", "max_ms"));

    const double perJobShown =
        (report.value(QStringLiteral("rss_shown_mb")).toDouble() - baselineMb) * 1048576.0 /
        sizes.jobs;
    const double perJobAfterFeed =
        (report.value(QStringLiteral("rss_after_feed_mb")).toDouble() - baselineMb) * 1048576.0 /
        sizes.jobs;
    const double stockPerJob = stock.value("memory_per_job_bytes");
    std::printf("memory_per_job_bytes %.3f\nmemory_per_job_after_feed_bytes %.3f\n", perJobShown,
                perJobAfterFeed);
    QStringList feedRss;
    for (const QJsonValue& mb : report.value(QStringLiteral("feed_rss_mb")).toArray())
        feedRss << QString::number(mb.toDouble(), 'f', 0);
    std::printf("feed_rss_mb_every_5s %s\n", qPrintable(feedRss.join(QLatin1Char(' '))));
    // The trimmed figures above are memory in use; these are what a user sees of the process.
    std::printf("rss_shown_untrimmed_mb %.3f\nrss_shown_trimmed_mb %.3f\n"
                "rss_after_feed_untrimmed_mb %.3f\nrss_after_feed_trimmed_mb %.3f\n",
                report.value(QStringLiteral("rss_shown_untrimmed_mb")).toDouble(),
                report.value(QStringLiteral("rss_shown_mb")).toDouble(),
                report.value(QStringLiteral("rss_after_feed_untrimmed_mb")).toDouble(),
                report.value(QStringLiteral("rss_after_feed_mb")).toDouble());
    std::printf("ratio_memory_per_job %.3f\n", stockPerJob > 0 ? perJobShown / stockPerJob : 0);
    std::printf("ratio_memory_per_job_after_feed %.3f\n",
                stockPerJob > 0 ? perJobAfterFeed / stockPerJob : 0);

    goal("start_to_grouped_shown", shownMs, budget, "ms");
    goal("feed_worst_stall", sub(report, "stall_feed", "max_ms"), 50, "ms");
    goal("feed_lag_max", sub(report, "feed_lag", "max_ms"), 1000, "ms");
    goal("feed_lag_mean", sub(report, "feed_lag", "mean_ms"), 300, "ms");
    goal("feed_lag_p99", sub(report, "feed_lag", "p99_ms"), 1000, "ms");
    goal("memory_per_job", perJobShown, 0.6 * stockPerJob, "B");
    goal("memory_per_job_after_feed", perJobAfterFeed, 0.4 * stockPerJob, "B");
    goal("reply_to_grouped_shown", replyToShownMs, 0.5 * budget, "ms");
    goal("farm_ping_p99", AnswerProbe::p99(answers.pings), 100, "ms");
    goal("farm_one_job_query_p99", AnswerProbe::p99(answers.queries), 100, "ms");
    goal("filter_burst_worst_echo", sub(report, "burst", "max_ms"), 50, "ms");
    goal("filter_last_key_to_filtered", filteredMs, 0.5 * stockFilterMs, "ms");
    goal("filter_burst_last_key_to_filtered", burstFilteredMs, 0.5 * stockFilterMs, "ms");
    return 0;
}

// The farm alone under its churn, without the program: the feed's lag at the wire, the churn
// reached and the farm's answers, for quick looks at the farm's side of the figures above.
//   bench_farmscale --farm-only [JOBS [WORKERS [CHURN [SECONDS]]]]
int measureFarmOnly(const Sizes& sizes)
{
    std::printf("farm_only jobs %d workers %d churn %d seconds %d\n", sizes.jobs, sizes.workers,
                sizes.churn, sizes.feedSeconds);
    FarmProcess farm;
    if (!farm.start({"--jobs", QString::number(sizes.jobs), "--workers",
                     QString::number(sizes.workers), "--churn", QString::number(sizes.churn),
                     "--stamp-churn-ms"}))
        return 1;
    const quint16 port = farm.port();
    const QMap<QString, double> wire = measureWireDecode(port);
    for (auto it = wire.cbegin(); it != wire.cend(); ++it)
        std::printf("%s %.3f\n", qPrintable(it.key()), it.value());
    std::fflush(stdout);
    WireFeedWatch watch;
    AnswerProbe answers;
    const qint64 from = wallMs();
    answers.start(port, sizes.jobs);
    QEventLoop loop;
    QTimer::singleShot(sizes.feedSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    answers.stop();
    const QVector<double> lags = watch.between(from, wallMs());
    double sum = 0;
    for (double lag : lags)
        sum += lag;
    if (!lags.isEmpty())
        std::printf("wire_lag_mean_ms %.3f\nwire_lag_p50_ms %.3f\nwire_lag_p99_ms %.3f\n"
                    "wire_lag_max_ms %.3f\n",
                    sum / lags.size(), lags.at(lags.size() / 2), lags.at(int(lags.size() * 0.99)),
                    lags.last());
    std::printf("churn_asked_per_s %d\nchurn_achieved_per_s %.1f\n", sizes.churn,
                lags.size() / double(qMax(1, sizes.feedSeconds)));
    // When the lag was: its worst and the changes that arrived, every five seconds.
    QStringList spans;
    for (qint64 at = from; at < from + qint64(sizes.feedSeconds) * 1000; at += 5000) {
        const QVector<double> span = watch.between(at, at + 5000);
        spans << QStringLiteral("%1/%2").arg(span.isEmpty() ? 0 : span.last()).arg(span.size());
    }
    std::printf("wire_lag_max_ms_and_changes_every_5s %s\n", qPrintable(spans.join(' ')));
    std::printf("farm_answers %d\nfarm_unanswered %d\nfarm_ping_p99_ms %.3f\n"
                "farm_one_job_query_p99_ms %.3f\n",
                answers.pings.size() + answers.queries.size(), answers.unanswered,
                AnswerProbe::p99(answers.pings), AnswerProbe::p99(answers.queries));
    goal("farm_ping_p99", AnswerProbe::p99(answers.pings), 100, "ms");
    goal("farm_one_job_query_p99", AnswerProbe::p99(answers.queries), 100, "ms");
    return 0;
}

// Prints "painted_ms <wall clock>" at the first paint of an empty QMainWindow, then ends.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched)) {
            std::printf("painted_ms %lld\n", wallMs());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

int showEmptyWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.resize(800, 600);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // A bare application's empty main window, timed to its first paint.
    if (argc > 2 && QByteArray(argv[1]) == "--part" && QByteArray(argv[2]) == "window")
        return showEmptyWindow(argc, argv);
    // Only the stock side shows widgets; the rest needs no display.
    if (argc > 3 && QByteArray(argv[1]) == "--part") {
        QApplication app(argc, argv);
        runStock(QByteArray(argv[3]).toInt());
        runStockFilter(QByteArray(argv[3]).toInt(), QString::fromLatin1(kFilterText));
        return 0;
    }
    // The wire watch decodes the feed as the program does, local times included; without TZ
    // each of those re-reads /etc/localtime and the watch would see changes late.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (qEnvironmentVariable("VORNFARM_SANDBOX") != QLatin1String("1"))
        return bench::inSandbox(args);
    const bool farmOnly = !args.isEmpty() && args.first() == QLatin1String("--farm-only");
    const QStringList numbers = farmOnly ? QStringList(args.mid(1)) : args;
    Sizes sizes;
    const QVector<int*> order{&sizes.jobs, &sizes.workers, &sizes.churn, &sizes.feedSeconds};
    for (int i = 0; i < order.size() && i < numbers.size(); ++i)
        *order[i] = numbers.at(i).toInt();
    return farmOnly ? measureFarmOnly(sizes) : measure(sizes);
}
