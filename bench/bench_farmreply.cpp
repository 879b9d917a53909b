// Job-list replies of the stand-in farm at scale: bytes and time of a full job query, of one
// asking for five columns, and of one asking for the columns the program's list asks for; and
// the farm's reply time while it saves its snapshot; and the encoding alone of the farm's jobs
// as one list, beside a copy of the same bytes.
//   bench_farmreply [N ...]   (default 50000)
#include "Farm.h"
#include "FrameCodec.h"
#include "FrameParser.h"

#include "VnJob.h"
#include "VnMessage.h"
#include "VnQuery.h"

#include <QCoreApplication>
#include <QReadLocker>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Exchange
{
    qint64 frameBytes = 0;
    qint64 plainBytes = 0;
    qint64 ms = 0;
    int jobs = -1;
};

Exchange queryJobs(quint16 port, const QStringList& fields, int tag = 100)
{
    VnQuery query;
    for (const QString& field : fields)
        query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
    VnMessage request(tag);
    if (tag == 100)
        request.setContent(&query);
    request.encode();
    const QByteArray payload(request.data(), request.size());
    request.setContent(nullptr);

    Exchange result;
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return result;
    socket.write(vornfarm::FrameCodec::encodeFrame(payload));
    vornfarm::FrameParser parser;
    QByteArray frame;
    while (parser.state() == vornfarm::FrameParser::State::NeedMore &&
           socket.waitForReadyRead(60000)) {
        const QByteArray bytes = socket.readAll();
        frame += bytes;
        parser.feed(bytes);
    }
    result.ms = timer.elapsed();
    result.frameBytes = frame.size();
    result.plainBytes = parser.payload().size();
    VnMessage reply;
    if (reply.decode(parser.payload().constData(), parser.payload().size()) == VnDecodeOk)
        if (const auto* jobs = dynamic_cast<const VnJobList*>(reply.content()))
            result.jobs = jobs->count();
    return result;
}

// The columns the program's job list asks for.
const QStringList kListColumns = {
    "id",          "pid",       "pgrp",         "priority",     "username",     "status",
    "name",        "cluster",   "cpus",         "requirements", "prototype",    "reason",
    "todo",        "cpustally", "todotally",    "timesubmit",   "timecomplete", "flags",
    "label",       "account",   "reservations", "restrictions", "groups",       "hosts",
    "timestart",   "hostorder", "lastupdate",   "timeout",      "omithosts",    "omitgroups",
    "eta",         "range",     "max_cpus",     "prod_show",    "prod_shot",    "prod_seq",
    "prod_client", "prod_dept", "prod_custom1", "prod_custom2", "notes",        "retrywork"};

// Best of five: the jobs encoded as one list into the buffer of the encode before, and a copy
// of the bytes that gives into memory already touched, so that neither times page faults.
void timeEncoding(vornfarm::Farm& farm, int count)
{
    VnJobList list;
    {
        QReadLocker locker(&farm.model().lock());
        for (const auto& entry : farm.model().jobs())
            list.append(new VnJob(entry.second));
    }
    list.encode();
    const size_t bytes = size_t(list.size());
    std::unique_ptr<char[]> copy(new char[bytes]);
    std::memset(copy.get(), 0, bytes);
    qint64 encodeNs = -1;
    qint64 copyNs = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        list.encode();
        const qint64 encoded = timer.nsecsElapsed();
        encodeNs = encodeNs < 0 ? encoded : qMin(encodeNs, encoded);
        timer.restart();
        std::memcpy(copy.get(), list.data(), bytes);
        const qint64 copied = timer.nsecsElapsed();
        copyNs = copyNs < 0 ? copied : qMin(copyNs, copied);
    }
    std::printf("%d jobs, encoding alone: %.1f MB in %.2f ms (%.0f MB/s); a copy of the bytes "
                "%.2f ms; encoding/copy %.1f\n",
                count, bytes / 1e6, encodeNs / 1e6, bytes / 1e3 / (encodeNs / 1e6), copyNs / 1e6,
                double(encodeNs) / double(qMax<qint64>(1, copyNs)));
}

void run(int count)
{
    QTemporaryDir state;
    vornfarm::Options options;
    options.port = options.workerPort = options.proxyPort = options.recoveryPort = 0;
    options.tickMs = 0;
    options.seed = vornfarm::Options::Seed::Scale;
    options.jobs = count;
    options.workers = qMax(1, count / 25);
    options.frames = QStringLiteral("off");
    options.stateDir = state.path();
    options.saveIntervalMs = 24 * 3600 * 1000;
    vornfarm::Farm farm(options);
    if (!farm.start()) {
        std::printf("farm did not start: %s\n", qPrintable(farm.errorString()));
        return;
    }
    const quint16 port = quint16(farm.ports().supervisor);
    const struct
    {
        const char* name;
        QStringList fields;
    } queries[] = {{"all columns", {}},
                   {"5 columns", {"id", "name", "status", "priority", "username"}},
                   {"the list's 42 columns", kListColumns}};
    for (const auto& query : queries) {
        const Exchange e = queryJobs(port, query.fields);
        std::printf("%d jobs, %s: %d jobs, frame %.1f MB, plain %.1f MB, %lld ms\n", count,
                    query.name, e.jobs, e.frameBytes / 1e6, e.plainBytes / 1e6, e.ms);
    }

    // Replies during a save: pings are timed while the snapshot is written.
    QElapsedTimer saving;
    saving.start();
    QString error;
    qint64 slowest = 0;
    int replies = 0;
    QThread* saver = QThread::create([&farm, &error] { farm.save(&error); });
    saver->start();
    while (!saver->isFinished()) {
        const Exchange e = queryJobs(port, {}, 400);
        slowest = qMax(slowest, e.ms);
        ++replies;
    }
    saver->wait();
    delete saver;
    std::printf("%d jobs, save: %lld ms; %d pings meanwhile, slowest %lld ms%s\n", count,
                saving.elapsed(), replies, slowest,
                error.isEmpty() ? "" : qPrintable(" (" + error + ")"));
    timeEncoding(farm, count);
    farm.stop();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes << 50000;
    for (int count : sizes)
        run(count);
    return 0;
}
