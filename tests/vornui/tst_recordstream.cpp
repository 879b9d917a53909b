// The stream form of the supervisor records: what the writers make reads back member for
// member, Qt's byte layout is kept, and no truncated or hostile stream yields a partial record.
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/RecordStream.h"

#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace type;

namespace {

// Gives a fixed local time, so at(60) is one minute past midnight on 1 January 2020 wherever the
// test runs. Tests compare the date values and not their raw bytes, because Qt writes a local
// date-time converted to UTC, and those bytes depend on the machine's time zone.
QDateTime at(int secondsAfter2020)
{
    return QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(secondsAfter2020);
}

// Derives nearly each member from n, so a reader that mixes up two fields or two items gives a
// visible mismatch. For n = 1 the name is "1", the id 1, the subId 101 and the run lasts from
// at(1) to at(61).
VornWork work(int n)
{
    VornWork w;
    w.name = QString::number(n);
    w.host = QStringLiteral("host%1").arg(n);
    w.data = QStringLiteral("data%1").arg(n);
    w.result = QStringLiteral("result%1").arg(n);
    w.status = QStringLiteral("complete");
    w.timeStart = at(n);
    w.timeComplete = at(n + 60);
    w.id = n;
    w.subId = n + 100;
    w.done = true;
    // Odd n makes this flag differ from done: work(1) has done true and complete false. Swapping
    // the two flags in the reader would go unnoticed if the fixtures held equal values alone.
    w.complete = n % 2 == 0;
    // not in the stream
    w.workId = QStringLiteral("9:%1").arg(n);
    // Given a non-default value on purpose, so that finding 0 after a read proves the member was
    // left out of the stream. compareWork checks this.
    w.timeCumulative = 5;
    return w;
}

VornSubJob instance(int n)
{
    VornSubJob s;
    s.host = QStringLiteral("render%1").arg(n);
    s.allocations = QStringLiteral("host.processors=2");
    s.status = QStringLiteral("running");
    s.timeStart = at(10 * n);
    // This is a valid date and not a null one, so it must travel like any other.
    // jobMessageReadsBack checks that it comes back unchanged.
    s.timeComplete = QDateTime::fromSecsSinceEpoch(946702800); // an unset farm time
    s.id = n;
    s.done = false;
    s.complete = false;
    s.jobSlots = 2; // not in the stream
    return s;
}

// Builds a new, independent job on each call, with the id going into numericId and pgrp and the
// rest the same for every id. Tests rely on this: they call it again to get the expected values,
// or change one member of a second copy to tell two records with the same id apart.
std::shared_ptr<VornJob> fullJob(int id)
{
    auto job = std::make_shared<VornJob>();
    job->numericId = id;
    job->agenda = {work(1), work(2)};
    job->subJobs = {instance(0), instance(1)};
    VornCallback callback;
    callback.ready = QStringLiteral("1");
    callback.triggers = QStringLiteral("done-job9");
    callback.code = QStringLiteral("print('done')");
    callback.languageString = QStringLiteral("python");
    callback.id = 4;
    callback.count = 2;
    job->callbacks = {callback};
    job->reservations = {{"host.processors", "1"}, {"host.memory", "2048"}};
    // The table package nests the leaf, and the leaf also stands at the top level. A reader must
    // therefore return both top-level entries while the nested one is absent.
    VornPackage leaf{{}, QStringLiteral("cmdline"), QStringLiteral("render -f 1"), 4};
    VornPackage table{{leaf}, QStringLiteral("data"), QString(), 1};
    job->packages = {table, leaf};
    job->hosts = QStringList{"a", "b"};
    job->groups = QStringList{"gpu"};
    job->omitHosts = QStringList{"c"};
    // The empty second entry must survive as an entry: the list has to come back with two strings,
    // not one.
    job->omitGroups = QStringList{"slow", ""};
    // The position in this array decides the text a member gets: name is "text0", department
    // "text11" and restrictions "text18". jobMessageReadsBack has those numbers written out, so
    // inserting or reordering entries means changing its expectations too.
    QString* texts[] = {&job->name,      &job->user,         &job->reason,      &job->range,
                        &job->prototype, &job->cluster,      &job->status,      &job->client,
                        &job->show,      &job->sequence,     &job->shot,        &job->department,
                        &job->custom1,   &job->custom2,      &job->custom3,     &job->custom4,
                        &job->custom5,   &job->requirements, &job->restrictions};
    for (int i = 0; i < int(std::size(texts)); ++i)
        *texts[i] = QStringLiteral("text%1").arg(i);
    // Numbers the tallies 1 to 5 in this order, so cpusTally.badlogin is 4. Distinct values reveal
    // counters that are read in the wrong order.
    int* counters[] = {&job->todoTally.assigned, &job->todoTally.total, &job->cpusTally.assigned,
                       &job->cpusTally.badlogin, &job->cpusTally.total};
    for (int i = 0; i < int(std::size(counters)); ++i)
        *counters[i] = i + 1;
    job->timeSubmit = at(1000);
    job->lastUpdate = at(2000);
    job->timeStart = at(1500);
    // Time members of a job are variants and may hold a text in place of a date. Using "--" here
    // and a real date in timeStart covers both forms.
    job->timeComplete = QStringLiteral("--");
    job->eta = QStringLiteral("--");
    job->pgrp = id;
    job->priority = 99;
    job->cpus = 3;
    job->maxCpus = 8;
    job->todo = 2;
    job->averageTime = 12.5; // not in the stream
    return job;
}

// The worker counterpart of fullJob. The numbered texts run from "w0" to "w17" in array order, and
// the members after the last comment are set so that their absence from the stream can be seen.
std::shared_ptr<VornWorker> fullWorker(const QString& name)
{
    auto worker = std::make_shared<VornWorker>();
    worker->subJobs = {instance(7)};
    worker->resources = {{"host.processors", "2/4"}, {"host.memory", "100/8000"}};
    worker->properties = {{"host.os", "linux"}, {"host.vorn_version", "7.5-1"}};
    worker->jobTypes = QStringList{"cmdline", "maya"};
    QString* texts[] = {&worker->name,    &worker->state,        &worker->os,
                        &worker->slot,    &worker->runningJobs,  &worker->description,
                        &worker->cluster, &worker->groups,       &worker->restrictions,
                        &worker->locks,   &worker->reason,       &worker->statistics,
                        &worker->address, &worker->macAddress,   &worker->flags,
                        &worker->version, &worker->patchVersion, &worker->pointVersion};
    for (int i = 0; i < int(std::size(texts)); ++i)
        *texts[i] = QStringLiteral("w%1").arg(i);
    // Must come after the loop, which has just put "w0" into the name.
    worker->name = name;
    worker->processors = 4;
    worker->cores = 8;
    worker->memory = 8000;
    worker->majorVersion = 7;
    worker->minorVersion = 5;
    // not in the stream
    worker->numericId = 12;
    worker->memoryUsed = 100;
    worker->lastUpdate = at(5);
    return worker;
}

// Wraps a record in a model item with three cells of differing types: its id, a text and a
// date-time. The element must not be null, since its id is read here, and the kind has to match
// the record: callers pass 0 for a job and 2 for a worker.
VornItemData itemOf(std::shared_ptr<VornElement> element, int kind)
{
    VornItemData item;
    item.kind = kind;
    item.values = {{0, element->id()}, {3, QStringLiteral("row")}, {7, at(3)}};
    // The pointer is moved last because the cells above still need it for the id; after this line
    // the parameter is empty.
    item.element = std::move(element);
    return item;
}

// Covers three shapes of message: jobs with bodies, a worker keyed by text, and a removal that has
// ids but no data. Tests pick them by index, so the order 0, 1, 2 matters.
QVector<NetworkMessage> someMessages()
{
    NetworkMessage jobs;
    // If the serial were cut to 32 bits, it would come back as 1 and the comparison would fail.
    jobs.serial = 0x1'0000'0001ull; // above 32 bits
    jobs.kind = NetworkMessage::JobsUpdated;
    // Ids are appended in ascending order, which is also the order of the map's keys, so a test
    // can expect 5 and 9 from either.
    for (int id : {5, 9}) {
        auto job = fullJob(id);
        jobs.data.insert(id, itemOf(job, 0));
        jobs.ids.append(id);
    }
    NetworkMessage workers;
    workers.serial = 2;
    workers.kind = NetworkMessage::WorkersUpdated;
    workers.data.insert(QStringLiteral("render1"), itemOf(fullWorker("render1"), 2));
    workers.ids.append(QStringLiteral("render1"));
    NetworkMessage removed;
    removed.serial = 3;
    removed.kind = NetworkMessage::JobsRemoved;
    removed.ids = {42, 43};
    return {jobs, workers, removed};
}

// Runs the given writer on a fresh stream and returns what it produced. The stream keeps Qt's
// default version and big-endian order, which the hex dumps and hand-made bytes in the tests
// depend on.
template<class Write> QByteArray written(Write write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

QByteArray messagesBytes(const QVector<NetworkMessage>& messages)
{
    return written([&](QDataStream& out) { stream::writeMessages(out, messages); });
}

// A failing QCOMPARE returns from this helper alone. The calling test is marked as failed but
// carries on with its next line, so nothing after a call may assume that the items matched.
void compareWork(const VornWork& read, const VornWork& sent)
{
    QCOMPARE(read.name, sent.name);
    QCOMPARE(read.host, sent.host);
    QCOMPARE(read.data, sent.data);
    QCOMPARE(read.result, sent.result);
    QCOMPARE(read.status, sent.status);
    QCOMPARE(read.timeStart, sent.timeStart);
    QCOMPARE(read.timeComplete, sent.timeComplete);
    QCOMPARE(read.id, sent.id);
    QCOMPARE(read.subId, sent.subId);
    QCOMPARE(read.done, sent.done);
    QCOMPARE(read.complete, sent.complete);
    // The sent item had workId and timeCumulative set, so empty and zero here show that the stream
    // drops them and the reader leaves defaults.
    QVERIFY(read.workId.isEmpty() && read.timeCumulative == 0 && read.pid == 0);
}

// A jobs message of count jobs with items work items each, as the farm sends a busy farm's.
NetworkMessage jobsMessage(int count, int items)
{
    NetworkMessage message;
    message.serial = 1;
    message.kind = NetworkMessage::JobsUpdated;
    for (int id = 1; id <= count; ++id) {
        auto job = fullJob(id);
        // Drops the two items fullJob puts in, so that the agenda holds exactly the requested
        // number.
        job->agenda.clear();
        for (int n = 0; n < items; ++n)
            job->agenda.append(work(n));
        message.data.insert(id, itemOf(job, 0));
        message.ids.append(id);
    }
    return message;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
// Adds the bytes in use inside malloc's arenas to those in separately mapped blocks. Large
// allocations, such as the array behind a long agenda, may be mapped directly and would be missing
// from the first figure alone.
qint64 heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks) + qint64(heap.hblkhd);
}
#endif

} // namespace

// Qt Test runs each private slot as a test, and a slot with the _data suffix fills the table whose
// rows its namesake is run with. The class has no members, so tests share no state and can be run
// singly or in a different order.
class TestRecordStream : public QObject
{
    Q_OBJECT

private slots:
    // Both sides rely on Qt's default version; it is never set.
    void defaultVersion()
    {
        // The version decides how Qt lays out types such as QDateTime and QVariant. The default is
        // checked for a bare stream, a writer and a reader, so building against a Qt with another
        // default fails here.
        QCOMPARE(QDataStream().version(), 19);
        QByteArray bytes;
        QCOMPARE(QDataStream(&bytes, QIODevice::WriteOnly).version(), 19);
        QCOMPARE(QDataStream(bytes).version(), 19);
    }

    void jobMessageReadsBack()
    {
        const QVector<NetworkMessage> sent = someMessages();
        const QByteArray bytes = messagesBytes(sent);
        QDataStream in(bytes);
        QVector<NetworkMessage> read;
        stream::readMessages(in, read);
        QCOMPARE(in.status(), QDataStream::Ok);
        // Reaching the end exactly shows that the reader consumed as many bytes as the writer
        // made; a good status alone would not reveal bytes left over.
        QVERIFY(in.atEnd());
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0).serial, sent.at(0).serial);
        QCOMPARE(read.at(0).ids, sent.at(0).ids);
        QCOMPARE(read.at(0).data.keys(), (QList<QVariant>{5, 9}));

        const VornItemData& item = read.at(0).data.value(9);
        QCOMPARE(item.kind, 0);
        QCOMPARE(item.values, sent.at(0).data.value(9).values);
        const VornJob* job = item.element ? item.element->asJob() : nullptr;
        QVERIFY(job);
        const auto expected = fullJob(9);
        QCOMPARE(job->numericId, 9);
        QCOMPARE(job->agenda.size(), 2);
        for (int i = 0; i < 2; ++i)
            compareWork(job->agenda.at(i), expected->agenda.at(i));
        QCOMPARE(job->subJobs.size(), 2);
        QCOMPARE(job->subJobs.at(1).host, QStringLiteral("render1"));
        QCOMPARE(job->subJobs.at(1).timeComplete, expected->subJobs.at(1).timeComplete);
        // Sent as 2, so the zero shows that the slot count is not carried.
        QCOMPARE(job->subJobs.at(1).jobSlots, 0);
        QCOMPARE(job->callbacks.size(), 1);
        QCOMPARE(job->callbacks.at(0).code, QStringLiteral("print('done')"));
        QCOMPARE(job->callbacks.at(0).languageString, QStringLiteral("python"));
        QCOMPARE(job->callbacks.at(0).count, 2);
        QCOMPARE(job->reservations, expected->reservations);
        // packages: the top level only
        QCOMPARE(job->packages.size(), 2);
        QCOMPARE(job->packages.at(0).name, QStringLiteral("data"));
        QCOMPARE(job->packages.at(0).objectType, 1);
        // The sent package held the leaf inside it. Nested packages are dropped on the way, which
        // is a rule of the form and not an error.
        QVERIFY(job->packages.at(0).packages.isEmpty());
        QCOMPARE(job->packages.at(1).value, QStringLiteral("render -f 1"));
        QCOMPARE(job->omitGroups, (QStringList{"slow", ""}));
        QCOMPARE(job->hosts, expected->hosts);
        QCOMPARE(job->name, QStringLiteral("text0"));
        QCOMPARE(job->department, QStringLiteral("text11"));
        QCOMPARE(job->restrictions, QStringLiteral("text18"));
        QCOMPARE(job->todoTally.assigned, 1);
        QCOMPARE(job->todoTally.total, 2);
        QCOMPARE(job->cpusTally.assigned, 3);
        QCOMPARE(job->cpusTally.badlogin, 4);
        QCOMPARE(job->cpusTally.total, 5);
        QCOMPARE(job->timeSubmit, expected->timeSubmit);
        QCOMPARE(job->lastUpdate, expected->lastUpdate);
        QCOMPARE(job->timeStart, expected->timeStart);
        // Compared as a variant, so this also checks that the text stayed a text and did not turn
        // into a date.
        QCOMPARE(job->timeComplete, QVariant(QStringLiteral("--")));
        QCOMPARE(job->eta, QVariant(QStringLiteral("--")));
        QCOMPARE(job->pgrp, 9);
        QCOMPARE(job->priority, 99);
        QCOMPARE(job->maxCpus, 8);
        QCOMPARE(job->todo, 2);
        QCOMPARE(job->averageTime, 0.0);

        // what was read writes the same bytes again
        QCOMPARE(messagesBytes(read), bytes);
    }

    void workerReadsBack()
    {
        const QVector<NetworkMessage> sent = someMessages();
        QDataStream in(messagesBytes(sent));
        QVector<NetworkMessage> read;
        stream::readMessages(in, read);
        QCOMPARE(read.size(), 3);
        const VornItemData& item = read.at(1).data.value(QStringLiteral("render1"));
        QCOMPARE(item.kind, 2);
        const VornWorker* worker = item.element ? item.element->asWorker() : nullptr;
        QVERIFY(worker);
        const auto expected = fullWorker("render1");
        QCOMPARE(worker->subJobs.size(), 1);
        QCOMPARE(worker->subJobs.at(0).host, QStringLiteral("render7"));
        QCOMPARE(worker->resources, expected->resources);
        QCOMPARE(worker->properties, expected->properties);
        QCOMPARE(worker->jobTypes, expected->jobTypes);
        // The name given to fullWorker, and not the "w0" that the numbering loop first wrote.
        QCOMPARE(worker->name, QStringLiteral("render1"));
        QCOMPARE(worker->state, QStringLiteral("w1"));
        QCOMPARE(worker->version, QStringLiteral("w15"));
        QCOMPARE(worker->patchVersion, QStringLiteral("w16"));
        QCOMPARE(worker->pointVersion, QStringLiteral("w17"));
        QCOMPARE(worker->processors, 4);
        QCOMPARE(worker->cores, 8);
        QCOMPARE(worker->memory, 8000);
        QCOMPARE(worker->majorVersion, 7);
        QCOMPARE(worker->minorVersion, 5);
        // not carried: the number, the memory in use, the dates
        QCOMPARE(worker->numericId, 0);
        QCOMPARE(worker->memoryUsed, 0);
        QVERIFY(worker->lastUpdate.isNull() && worker->lastContact.isNull());

        QCOMPARE(read.at(2).kind, int(NetworkMessage::JobsRemoved));
        QCOMPARE(read.at(2).ids, (QList<QVariant>{42, 43}));
        QVERIFY(read.at(2).data.isEmpty());
    }

    // Bytes made by hand with Qt's own operators, in the documented order: a reader that
    // swapped two fields would fail here even though its own writer agreed with it.
    void handMadeWorkerBody()
    {
        const QByteArray bytes = written([](QDataStream& out) {
            out << quint32(0);                                   // instances
            out << QMap<QString, QString>{{"host.cores", "1/8"}} // resources
                << QMap<QString, QString>() << QStringList{"cmdline"};
            // Fields count from 1: the instances, two maps and job types take 1 to 4, so the texts
            // begin at 5. The name is therefore "f5", the os "f7" and patchVersion "f21".
            for (int i = 5; i <= 21; ++i)
                out << QStringLiteral("f%1").arg(i);
            out << QStringLiteral("anything at all"); // field 22 reaches no member
            // Five integers follow the texts, then pointVersion closes the body as a text. It
            // stands apart from version and patchVersion, which are fields 20 and 21.
            out << qint32(4) << qint32(8) << qint32(16) << qint32(7) << qint32(5)
                << QStringLiteral("1b");
        });
        QDataStream in(bytes);
        VornWorker worker;
        stream::readWorkerBody(in, worker);
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(worker.resources.value("host.cores"), QStringLiteral("1/8"));
        QCOMPARE(worker.jobTypes, QStringList{"cmdline"});
        QCOMPARE(worker.name, QStringLiteral("f5"));
        QCOMPARE(worker.os, QStringLiteral("f7"));
        QCOMPARE(worker.flags, QStringLiteral("f19"));
        QCOMPARE(worker.version, QStringLiteral("f20"));
        QCOMPARE(worker.patchVersion, QStringLiteral("f21"));
        QCOMPARE(worker.processors, 4);
        QCOMPARE(worker.cores, 8);
        QCOMPARE(worker.memory, 16);
        QCOMPARE(worker.majorVersion, 7);
        QCOMPARE(worker.minorVersion, 5);
        QCOMPARE(worker.pointVersion, QStringLiteral("1b"));
        // the writer puts an empty text in that field, never a null one
        VornWorker blank;
        const QByteArray again =
            written([&](QDataStream& out) { stream::writeWorkerBody(out, blank); });
        // Qt writes a null string as the length 0xffffffff and an empty one as length 0. The
        // search covers the whole body, so a null in another text, or an integer of -1, would fail
        // here as well.
        QVERIFY(!again.contains(QByteArray("\xff\xff\xff\xff", 4)));
    }

    void handMadeWorkItems()
    {
        const QByteArray bytes = written([](QDataStream& out) {
            // One item in stream order: five texts, two date-times, two integers, then done and
            // complete. The two flags differ, so a swap shows.
            out << quint32(1) << QStringLiteral("12") << QStringLiteral("h") << QStringLiteral("d")
                << QStringLiteral("r") << QStringLiteral("running") << at(1) << at(2) << qint32(3)
                << qint32(4) << false << true;
        });
        QDataStream in(bytes);
        // Starting with two items and ending with one shows that the reader replaces the vector's
        // content and does not append to it.
        QVector<VornWork> items{work(1), work(2)}; // emptied first
        stream::readWorkItems(in, items);
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).name, QStringLiteral("12"));
        QCOMPARE(items.at(0).status, QStringLiteral("running"));
        QCOMPARE(items.at(0).timeComplete, at(2));
        QCOMPARE(items.at(0).id, 3);
        QCOMPARE(items.at(0).subId, 4);
        QVERIFY(!items.at(0).done && items.at(0).complete);
    }

    // The live frame of a removal, byte for byte.
    void liveFrameOfARemoval()
    {
        NetworkMessage message;
        message.serial = 7;
        message.kind = NetworkMessage::JobsRemoved;
        message.ids = {42};
        const QByteArray bytes =
            written([&](QDataStream& out) { stream::writeLiveFrame(out, message); });
        // The frame is 25 bytes: 8 for the serial, 4 for the kind, 4 for the id count, and 9 for
        // the one variant, made of a four-byte type number, a null flag and the value 42 (0x2a).
        // No data section follows for a removal.
        QCOMPARE(bytes.toHex(), QByteArray("0000000000000007" // serial
                                           "00000001"         // kind
                                           "00000001"         // one id
                                           "0000000200"       // an int, not null
                                           "0000002a"));
    }

    void liveFrameOfAnUpdate()
    {
        NetworkMessage message = someMessages().at(0);
        const QByteArray bytes =
            written([&](QDataStream& out) { stream::writeLiveFrame(out, message); });
        QDataStream in(bytes);
        qint64 serial = 0;
        qint32 kind = -1;
        QList<QVariant> ids;
        in >> serial >> kind;
        stream::readVariantList(in, ids);
        QCOMPARE(quint64(serial), message.serial);
        QCOMPARE(ids, message.ids);
        // The items follow in the order of the ids, with no count or key of their own. A reader
        // must take exactly one item per id, and each record's own id has to match its place in
        // the list.
        for (const QVariant& id : ids) {
            VornItemData item;
            stream::readItemData(in, item);
            QVERIFY(item.element);
            QCOMPARE(item.element->id(), id);
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // Cut anywhere, a message vector and a record map read as nothing at all.
    void truncatedAtEveryByte()
    {
        const QVector<NetworkMessage> sent = someMessages();
        const QByteArray messages = messagesBytes(sent);
        const QByteArray map =
            written([&](QDataStream& out) { stream::writeRecordMap(out, sent.at(0).data); });
        // Stops one byte short of the full size, since the complete stream is meant to succeed.
        // Even a cut in the last message has to discard the messages that were read whole before
        // it.
        for (int length = 0; length < messages.size(); ++length) {
            QDataStream in(messages.left(length));
            // Starts with one default message, so an empty result proves that the reader cleared
            // the vector; with an empty start the check could pass without any clearing.
            QVector<NetworkMessage> read(1);
            stream::readMessages(in, read);
            QVERIFY2(read.isEmpty(), qPrintable(QString::number(length)));
            QVERIFY2(in.status() != QDataStream::Ok, qPrintable(QString::number(length)));
        }
        for (int length = 0; length < map.size(); ++length) {
            QDataStream in(map.left(length));
            VornItemModelData read;
            stream::readRecordMap(in, read);
            QVERIFY2(read.isEmpty() && in.status() != QDataStream::Ok,
                     qPrintable(QString::number(length)));
        }
    }

    void truncatedBodyLeavesNoPartialRecord()
    {
        const auto job = fullJob(3);
        const QByteArray bytes =
            written([&](QDataStream& out) { stream::writeItemData(out, itemOf(job, 0)); });
        // With just the last byte missing, nearly the whole record has been read when the failure
        // comes. The cells must be dropped along with the element.
        QDataStream in(bytes.left(bytes.size() - 1));
        VornItemData item;
        stream::readItemData(in, item);
        QVERIFY(in.status() != QDataStream::Ok);
        QVERIFY(!item.element);
        QVERIFY(item.values.isEmpty());

        QDataStream body(bytes.mid(4 + 4).left(200)); // past kind and an empty-looking cell map
        VornJob partial;
        // A name set beforehand shows that a failed read resets the record it was given, instead
        // of leaving old or half-read members behind.
        partial.name = QStringLiteral("before");
        stream::readJobBody(body, partial);
        QVERIFY(body.status() != QDataStream::Ok);
        QVERIFY(partial.name.isEmpty() && partial.agenda.isEmpty() && partial.numericId == 0);
    }

    // Counts are checked against the bytes left before anything is reserved.
    void hostileCounts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("form");
        // Builds a stream that announces n entries but holds only the given tail bytes.
        const auto count = [](quint32 n, const QByteArray& tail = QByteArray()) {
            return written([&](QDataStream& out) { out << n; }) + tail;
        };
        // The form column picks the reader in hostileCounts: 0 for messages, 1 for a record map, 2
        // for work items and 3 for a string list.
        QTest::newRow("messages 2^31-1") << count(0x7fffffff, QByteArray(64, '\0')) << 0;
        // As a signed 32-bit number this count would be -1, so a bounds check done in int could
        // let it through.
        QTest::newRow("messages 2^32-1") << count(0xffffffff) << 0;
        QTest::newRow("record map") << count(0x10000000, QByteArray(100, '\1')) << 1;
        // one work item needs 56 bytes; 2 of them cannot fit into 100
        QTest::newRow("work items") << count(2, QByteArray(100, '\0')) << 2;
        // Each string needs at least its four-byte length, so 26 need 104 bytes and cannot fit
        // into 100, while 25 would just fit.
        QTest::newRow("string list") << count(26, QByteArray(100, '\0')) << 3;
    }

    void hostileCounts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, form);
        QDataStream in(bytes);
        bool empty = false;
        if (form == 0) {
            QVector<NetworkMessage> read;
            stream::readMessages(in, read);
            // Zero capacity shows that the count was refused before memory was set aside; a vector
            // that was reserved and then cleared could be empty too.
            empty = read.isEmpty() && read.capacity() == 0;
        } else if (form == 1) {
            VornItemModelData read;
            stream::readRecordMap(in, read);
            empty = read.isEmpty();
        } else if (form == 2) {
            QVector<VornWork> read;
            stream::readWorkItems(in, read);
            empty = read.isEmpty() && read.capacity() == 0;
        } else {
            QStringList read;
            stream::readStringList(in, read);
            empty = read.isEmpty();
        }
        QVERIFY(empty);
        // An impossible count is reported as running out of data and not as corrupt data.
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    }

    // Keys and cells hold plain values only; a nested or named type is refused.
    void variantTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("int") << QVariant(5) << true;
        QTest::newRow("text") << QVariant(QStringLiteral("x")) << true;
        QTest::newRow("date-time") << QVariant(at(7)) << true;
        QTest::newRow("date-time UTC") << QVariant(at(7).toUTC()) << true;
        // A fixed offset from UTC is a different time specification from a named zone object, even
        // where both mean the same shift. The offset form is accepted and the zone form in the
        // next row is refused.
        QTest::newRow("date-time offset") << QVariant(at(7).toOffsetFromUtc(3600)) << true;
        QTest::newRow("date-time in a zone")
            << QVariant(QDateTime(QDate(2020, 1, 1), QTime(1, 0), QTimeZone(7200))) << false;
        QTest::newRow("double") << QVariant(1.5) << true;
        QTest::newRow("bool") << QVariant(true) << true;
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << true;
        // An invalid variant is a legal value, so callers have to look at the stream's status, and
        // not at isValid(), to tell a refused value from an empty one.
        QTest::newRow("invalid") << QVariant() << true;
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << false;
        QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << false;
        QTest::newRow("byte array") << QVariant(QByteArray("x")) << false;
    }

    void variantTypes()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        // The trailing 77 is a marker: it reads back correctly only if the value before it
        // consumed exactly its own bytes.
        const QByteArray bytes = written([&](QDataStream& out) { out << value << qint32(77); });
        QDataStream in(bytes);
        // Starts out valid, so the refused rows prove that the reader clears the old value.
        QVariant read(QStringLiteral("before"));
        stream::readVariant(in, read);
        QCOMPARE(in.status() == QDataStream::Ok, accepted);
        if (accepted) {
            QCOMPARE(read, value);
            qint32 next = 0;
            in >> next;
            QCOMPARE(next, 77); // aligned after the value
        } else {
            QVERIFY(!read.isValid());
        }
    }

    void repeatedKeyKeepsBoth()
    {
        const auto first = fullJob(4);
        auto second = fullJob(4);
        second->name = QStringLiteral("second");
        const QByteArray bytes = written([&](QDataStream& out) {
            // The map is put together by hand as a count followed by pairs of key and item, with
            // the key 4 used twice.
            out << quint32(2) << QVariant(4);
            stream::writeItemData(out, itemOf(first, 0));
            out << QVariant(4);
            stream::writeItemData(out, itemOf(second, 0));
        });
        QDataStream in(bytes);
        VornItemModelData map;
        stream::readRecordMap(in, map);
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.count(4), 2);
        // A lookup by key returns the entry inserted last, so the later record in the stream wins
        // even though both are kept.
        QCOMPARE(map.value(4).element->asJob()->name, QStringLiteral("second"));
    }

    void kindsWithoutABody()
    {
        VornItemData none;
        // An item of this kind has no record, so just its kind and cells are written.
        none.kind = 5;
        none.values = {{0, 1}};
        auto worker = fullWorker("w");
        const QByteArray bytes = written([&](QDataStream& out) {
            stream::writeItemData(out, none);
            stream::writeItemData(out, itemOf(worker, 2));
        });
        QDataStream in(bytes);
        VornItemData read;
        // Leaves an old job in the target, which must be gone after an item without a body is
        // read; otherwise the item would show a record that does not belong to it.
        read.element = fullJob(1);
        stream::readItemData(in, read);
        QCOMPARE(read.kind, 5);
        QVERIFY(!read.element);
        QCOMPARE(read.values.value(0), QVariant(1));
        // Reads into the same object straight after the first item, so it succeeds only if that
        // item's end was found correctly and no state from it lingers.
        stream::readItemData(in, read);
        QVERIFY(read.element && read.element->asWorker());
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // A body read into item data that already holds a record fills a copy: the record other
    // holders share is not changed, and members the stream does not carry are kept.
    void repeatedBodyFillsACopy()
    {
        auto job = fullJob(8);
        auto held = fullJob(8);
        held->name = QStringLiteral("held");
        // The name is carried by the stream and this average is not. The filled copy therefore
        // ends up with the name "text0" and the average 4, and not the 12.5 of the job that was
        // written.
        held->averageTime = 4;
        const QByteArray bytes =
            written([&](QDataStream& out) { stream::writeItemData(out, itemOf(job, 0)); });
        QDataStream in(bytes);
        VornItemData item;
        item.element = held;
        stream::readItemData(in, item);
        QVERIFY(item.element && item.element != held);
        QCOMPARE(held->name, QStringLiteral("held"));
        QCOMPARE(item.element->asJob()->name, QStringLiteral("text0"));
        QCOMPARE(item.element->asJob()->averageTime, 4.0);
    }

    // What a decoded message is said to take is what reading it took from the heap, within a
    // little: memory bounds on held messages rest on it.
    void heapBytesFollowTheHeap_data()
    {
        QTest::addColumn<NetworkMessage>("message");
        // The rows shift the weight between parts of the estimate: one very long agenda, many
        // small records, worker maps and texts, and a plain list of 50000 ids. An error in one
        // part could stay hidden if the sizes were alike.
        QTest::newRow("one job of many work items") << jobsMessage(1, 20000);
        QTest::newRow("many small jobs") << jobsMessage(400, 2);
        NetworkMessage workers;
        workers.serial = 2;
        workers.kind = NetworkMessage::WorkersUpdated;
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("render%1").arg(i);
            workers.data.insert(name, itemOf(fullWorker(name), 2));
            workers.ids.append(name);
        }
        QTest::newRow("workers") << workers;
        NetworkMessage removed;
        removed.serial = 3;
        removed.kind = NetworkMessage::JobsRemoved;
        for (int id = 0; id < 50000; ++id)
            removed.ids.append(id);
        QTest::newRow("removals") << removed;
    }

    void heapBytesFollowTheHeap()
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
        QFETCH(NetworkMessage, message);
        const QByteArray bytes =
            written([&](QDataStream& out) { stream::writeMessage(out, message); });
        // Done before the first heap figure is taken, so memory released here cannot be set off
        // against what the read allocates. The stream and the empty target are also created before
        // that point.
        message = NetworkMessage();
        QDataStream in(bytes);
        NetworkMessage read;
        const qint64 before = heapInUse();
        stream::readMessage(in, read);
        const qint64 taken = heapInUse() - before;
        QCOMPARE(in.status(), QDataStream::Ok);
        // The message itself sits on this stack, not on the heap.
        const qint64 said = stream::heapBytes(read) - qint64(sizeof(NetworkMessage));
        const QString figures = QStringLiteral("said %1, taken %2, stream form %3")
                                    .arg(said)
                                    .arg(taken)
                                    .arg(bytes.size());
        // Allows a tenth either way: if the read took 1,000,000 bytes, the estimate must lie
        // between 900,000 and 1,100,000. Multiplying before dividing keeps the integer arithmetic
        // from losing precision.
        QVERIFY2(said >= taken * 9 / 10 && said <= taken * 11 / 10, qPrintable(figures));
        qInfo("%s", qPrintable(figures));
#else
        QSKIP("needs glibc's heap figures");
#endif
    }

    void emptyAgendaAndBadStreams()
    {
        VornJob job;
        const QByteArray bytes = written([&](QDataStream& out) { stream::writeJobBody(out, job); });
        // The agenda's count starts at the fifth byte of a job body. An empty agenda is still
        // written as a count, so the fields behind it keep their places.
        QCOMPARE(bytes.mid(4, 4), QByteArray(4, '\0')); // the agenda's zero count
        QDataStream in(bytes);
        VornJob read;
        read.agenda = {work(1)};
        stream::readJobBody(in, read);
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(read.agenda.isEmpty());

        // a stream that failed once reads nothing more
        QDataStream failed(bytes);
        // Qt keeps the first failure until it is reset, so the readers have to respect a status
        // that was set before they were called.
        failed.setStatus(QDataStream::ReadCorruptData);
        QStringList list{"kept?"};
        stream::readStringList(failed, list);
        QVERIFY(list.isEmpty());
        // The position shows that not a single byte was consumed, while the target list was still
        // emptied.
        QCOMPARE(failed.device()->pos(), qint64(0));
    }
};

// Runs the tests without creating an application object, so a test that needs an event loop would
// require a different main macro. The include below brings in the moc output, needed because the
// class is declared in this source and not in a header.
QTEST_APPLESS_MAIN(TestRecordStream)
#include "tst_recordstream.moc"
