// The stream readers of the supervisor's records, fed arbitrary bytes. The first byte picks
// the form: a recovery reply (message vector), a record map, a live frame, or one item.
#include "FuzzTargets.h"

#include "supervisor/record/RecordStream.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdio>
#include <cstdlib>

namespace vornfuzz {

namespace {

using namespace type;

// Aborts instead of returning an error, so the fuzzer sees a crash and keeps the input that caused
// it.
[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// The order is part of the input format: the first byte modulo FormCount selects the form, so 6
// selects LiveFrame. Reordering or adding entries changes what stored inputs mean.
enum Form { Messages, RecordMap, LiveFrame, Item, FormCount };

// What one form reads: the number of top-level entries, or -1 when the stream failed. A failed
// read must leave nothing behind.
int readForm(int form, const QByteArray& bytes, NetworkMessage* frameOut = nullptr)
{
    QDataStream in(bytes);
    int entries = 0;
    // Says whether the container came back empty, for the check after the switch. LiveFrame leaves
    // it true, because there a partial result is allowed.
    bool empty = true;
    switch (form) {
    case Messages: {
        QVector<NetworkMessage> messages;
        stream::readMessages(in, messages);
        entries = messages.size();
        empty = messages.isEmpty();
        break;
    }
    case RecordMap: {
        VornItemModelData map;
        stream::readRecordMap(in, map);
        entries = map.size();
        empty = map.isEmpty();
        break;
    }
    case LiveFrame: {
        // the live layout: serial, kind, ids, then an item per id for the updated kinds
        NetworkMessage frame;
        // The stream holds the serial as a signed number, so it is read as one and then converted;
        // a negative value becomes a very large serial.
        qint64 serial = 0;
        in >> serial >> frame.kind;
        frame.serial = quint64(serial);
        stream::readVariantList(in, frame.ids);
        // Only these two kinds carry items. For the others the frame ends after the ids.
        if (frame.kind == NetworkMessage::JobsUpdated ||
            frame.kind == NetworkMessage::WorkersUpdated) {
            // The loop goes on after a failure. The stream keeps its error status, so every later
            // item must come back empty as well.
            for (const QVariant& id : frame.ids) {
                VornItemData item;
                stream::readItemData(in, item);
                if (in.status() != QDataStream::Ok && (item.element || !item.values.isEmpty()))
                    broken("a failed item kept what it read");
                frame.data.insert(id, item);
            }
        }
        // Counts ids and not stored items, so an id that occurs twice counts twice.
        entries = frame.ids.size();
        // a live frame keeps what it read before a fault; its items were checked above
        if (frameOut)
            *frameOut = frame;
        break;
    }
    // The form is always below FormCount, so only Item gets here.
    default: {
        VornItemData item;
        stream::readItemData(in, item);
        entries = item.element ? 1 : 0;
        empty = !item.element && item.values.isEmpty();
        break;
    }
    }
    if (in.status() != QDataStream::Ok) {
        if (!empty)
            broken("a failed read left a partial container");
        // Distinct from 0, which is a successful read of an empty container.
        return -1;
    }
    return entries;
}

} // namespace

// Every form gets the check on failed reads; a live frame that was read in full is also written
// and read again.
int fuzzRecordStream(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int form = data[0] % FormCount;
    // The size limit above keeps the conversion to int in range. An input of one byte gives an
    // empty body, which is a legal test of the readers.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    NetworkMessage frame;
    const int entries = readForm(form, bytes, &frame);
    if (entries < 0 || form != LiveFrame)
        return 0;
    // what was read writes again and reads back to as many entries
    QByteArray again;
    QDataStream out(&again, QIODevice::WriteOnly);
    stream::writeLiveFrame(out, frame);
    // A failed read returns -1, which never equals the count from the first read, so this one
    // comparison catches both a failure and a wrong count.
    if (readForm(LiveFrame, again) != entries)
        broken("a live frame written from what was read does not read back");
    return 0;
}

// Builds one well-formed sample for each form, with extra live frames for the different kinds, and
// then three damaged inputs. proxyFeedSeeds() selects from them by name, so renaming a seed can
// drop it there.
std::vector<std::pair<std::string, std::string>> recordStreamSeeds()
{
    auto job = std::make_shared<VornJob>();
    job->numericId = 12;
    job->name = QStringLiteral("shot010_comp");
    job->agenda.resize(3);
    job->subJobs.resize(1);
    job->callbacks.resize(1);
    job->packages.resize(2);
    job->hosts = QStringList{"render1", "render2"};
    job->reservations.insert(QStringLiteral("host.processors"), QStringLiteral("1"));
    job->timeSubmit = QDateTime::fromSecsSinceEpoch(1600000000);
    // Text here, but date-times in timeSubmit and eta, so the seeds cover both kinds of value.
    job->timeStart = QStringLiteral("--");
    job->timeComplete = QStringLiteral("--");
    job->eta = QDateTime::fromSecsSinceEpoch(1600003600);
    auto worker = std::make_shared<VornWorker>();
    worker->name = QStringLiteral("render1");
    worker->subJobs.resize(2);
    worker->resources.insert(QStringLiteral("host.processors"), QStringLiteral("2/4"));
    worker->properties.insert(QStringLiteral("host.os"), QStringLiteral("linux"));

    NetworkMessage jobs;
    jobs.serial = 1;
    jobs.kind = NetworkMessage::JobsUpdated;
    jobs.ids = {12};
    // The key repeats the entry in ids, since a live frame pairs each id with one item.
    jobs.data.insert(12, {{{0, 12}, {3, job->name}, {6, job->eta}}, job, 0});
    NetworkMessage workers;
    workers.serial = 2;
    workers.kind = NetworkMessage::WorkersUpdated;
    workers.ids = {worker->name};
    workers.data.insert(worker->name,
                        {{{0, worker->name}, {1, QStringLiteral("running")}}, worker, 2});
    NetworkMessage removed;
    // Has ids but no data, which is the short layout of a frame without items.
    removed.serial = 3;
    removed.kind = NetworkMessage::JobsRemoved;
    removed.ids = {12, 13};

    const auto seed = [](Form form, auto write) {
        // The form byte comes first. Append makes the stream write after it; otherwise writing
        // would begin at position 0 and overwrite it.
        QByteArray bytes(1, char(form));
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        write(out);
        // The explicit size keeps zero bytes, at which a plain C string would end.
        return std::string(bytes.constData(), size_t(bytes.size()));
    };
    std::vector<std::pair<std::string, std::string>> seeds;
    // Has to stay the first seed, because the truncated one below is cut from seeds.front().
    seeds.emplace_back("recovery-reply", seed(Messages, [&](QDataStream& out) {
                           stream::writeMessages(out, {jobs, workers, removed});
                       }));
    seeds.emplace_back("record-map", seed(RecordMap, [&](QDataStream& out) {
                           stream::writeRecordMap(out, jobs.data);
                       }));
    seeds.emplace_back(
        "live-jobs", seed(LiveFrame, [&](QDataStream& out) { stream::writeLiveFrame(out, jobs); }));
    seeds.emplace_back("live-workers", seed(LiveFrame, [&](QDataStream& out) {
                           stream::writeLiveFrame(out, workers);
                       }));
    seeds.emplace_back("live-removed", seed(LiveFrame, [&](QDataStream& out) {
                           stream::writeLiveFrame(out, removed);
                       }));
    seeds.emplace_back("item-worker", seed(Item, [&](QDataStream& out) {
                           stream::writeItemData(out, workers.data.first());
                       }));
    // Announces 4294967295 messages but supplies only eight more bytes, so the reader has to fail
    // without trusting the count.
    seeds.emplace_back("hostile-huge-count", seed(Messages, [](QDataStream& out) {
                           out << quint32(0xffffffff) << qint64(1);
                       }));
    // Announces one entry, gives a list inside a list where its id belongs, and then ends with no
    // item.
    seeds.emplace_back("hostile-nested-variant", seed(RecordMap, [](QDataStream& out) {
                           out << quint32(1) << QVariant(QVariantList{QVariantList{1}});
                       }));
    const std::string whole = seeds.front().second;
    // Half of the recovery reply, form byte included: 101 bytes would leave the first 50. The
    // input still selects Messages but breaks off midway.
    seeds.emplace_back("hostile-truncated", whole.substr(0, whole.size() / 2));
    return seeds;
}

} // namespace vornfuzz
