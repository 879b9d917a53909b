// The client library's records turned into the front end's: the text tables, the worker's
// refined state and slots, versions, times and the package tree.
#include "supervisor/ClientLibrary.h"
#include "supervisor/RecordConversion.h"

#include "RecordFields.h"

#include "VnCallback.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnSubjob.h"
#include "VnWork.h"

#include <QtTest>

using vornfarm::RecordFields;

namespace {

// The text passes through UTF-8 as a NUL-terminated string, so non-ASCII names survive, but
// anything after an embedded NUL would be cut off.
VnString vn(const QString& text)
{
    return VnString(text.toUtf8().constData());
}

// Builds a worker record by field number, with no farm behind it. The conversion reads field 2
// back as the name, 7 as the resources, 13 as the properties and 6 as the state; a test that needs
// other fields assigns them on the returned record.
VnHost host(const QString& name, const QString& resources, const QString& properties = {},
            int state = VnState::Active)
{
    VnHost h;
    RecordFields::assign(h, 2, vn(name));
    RecordFields::assign(h, 7, vn(resources));
    RecordFields::assign(h, 13, vn(properties));
    RecordFields::assign(h, 6, VnState(state));
    return h;
}

// The value counts seconds from the farm's own origin, which the tests expect at Unix second
// 946702800: farmTime(100) must come out as 946702900. Zero is the origin itself and stands for a
// time never set.
VnTime farmTime(int32_t value)
{
    VnTime t;
    t.setValue(value);
    return t;
}

// One agenda item's wire fields.
struct Item
{
    const char* name;
    int32_t pid;
    const char* host;
    int32_t status;
    uint32_t address;
    const char* mac;
    int32_t start;
    int32_t complete;
    int32_t update;
    // Last and defaulted, so that rows without data can leave it out of their braces.
    const char* data = "";
};

// Fills an agenda record from one table row. Several integer fields are derived from the pid to
// give them different values: pid 42 yields 0, 43 and 126 in fields 2, 8 and 20, and pid -1 yields
// -1, 0 and -3. The result is a raw heap pointer, which the caller passes on to a VnWorkList.
VnWork* work(const Item& item)
{
    auto* w = new VnWork;
    RecordFields::assign(*w, 1, VnString(item.name));
    RecordFields::assign(*w, 2, int32_t(item.pid % 7));
    RecordFields::assign(*w, 3, VnString(item.host));
    RecordFields::assign(*w, 4, VnStatus(item.status));
    RecordFields::assign(*w, 5, VnAddress(item.address));
    RecordFields::assign(*w, 6, item.pid);
    RecordFields::assign(*w, 7, VnString(item.data));
    RecordFields::assign(*w, 8, item.pid + 1);
    RecordFields::assign(*w, 9, VnString(item.data));
    RecordFields::assign(*w, 12, VnString(item.host));
    RecordFields::assign(*w, 14, farmTime(item.update));
    RecordFields::assign(*w, 16, farmTime(item.start));
    RecordFields::assign(*w, 17, farmTime(item.complete));
    // An empty text leaves field 18 as the record's constructor made it, so rows without a MAC
    // address exercise the untouched field and not one parsed from "".
    if (*item.mac)
        RecordFields::assign(*w, 18, VnMacAddress(VnString(item.mac)));
    RecordFields::assign(*w, 20, item.pid * 3);
    return w;
}

// Equal texts, and null where the other is null (an empty text allocates nothing).
void compareText(const QString& fast, const QString& plain, const char* field, int row)
{
    // QString's == treats a null and an empty text as equal, so isNull() is compared separately.
    // The three texts go into one arg() call, which keeps a "%1" inside a converted text from
    // being taken for a placeholder. On a mismatch QVERIFY2 returns from this helper only: the
    // test is marked failed, but the caller's loop goes on to the next field.
    QVERIFY2(fast == plain && fast.isNull() == plain.isNull(),
             qPrintable(QStringLiteral("item %1: %2 is '%3', not '%4'")
                            .arg(row)
                            .arg(QLatin1String(field), fast, plain)));
}

// QDateTime's == compares instants, so a UTC and a local time for the same moment would pass; the
// time spec and the printed text are compared as well to tell them apart.
void compareTime(const QDateTime& fast, const QDateTime& plain, const char* field, int row)
{
    QVERIFY2(fast == plain && fast.timeSpec() == plain.timeSpec() &&
                 fast.isValid() == plain.isValid() && fast.toString() == plain.toString(),
             qPrintable(QStringLiteral("item %1: %2").arg(row).arg(QLatin1String(field))));
}

} // namespace

// Each test builds client library records in memory, converts them with the util functions and
// checks the members that come out. QtTest runs a slot once for each row of the slot with the same
// name plus "_data", so the column names and types there must match the QFETCH lines.
class TestRecordConversion : public QObject
{
    Q_OBJECT

private slots:
    // The expected lists are in key order, not text order, because the result is a QMap.
    void parseKeyValueList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        // Four parts leave two entries: the class key and the part with no key are dropped, while
        // host.memory, which has no "=", stays with an empty value. It sorts before
        // host.processors, hence the values "" and then "1".
        QTest::newRow("skips class and empty keys")
            << "host.processors=1,host.vorn_class=x,=3,host.memory"
            << QStringList{"host.memory", "host.processors"} << QStringList{"", "1"};
        QTest::newRow("value ends at the next =")
            << "a=b=c" << QStringList{"a"} << QStringList{"b"};
        QTest::newRow("later repeat wins") << "a=1,a=2" << QStringList{"a"} << QStringList{"2"};
        QTest::newRow("empty") << "" << QStringList() << QStringList();
        QTest::newRow("empty parts") << ",,x=1," << QStringList{"x"} << QStringList{"1"};
    }

    void parseKeyValueList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        const QMap<QString, QString> map = util::parseKeyValueList(text);
        // keys() and values() both walk the map in ascending key order, so comparing the two lists
        // also checks which value belongs to which key.
        QCOMPARE(map.keys(), keys);
        QCOMPARE(map.values(), values);
    }

    // Blanks go first, then the split: "   " becomes empty and gives no parts at all, while ","
    // still gives two empty ones. Callers therefore have to expect empty strings in the list, but
    // never a lone empty string for an empty text.
    void splitClientList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("blanks removed") << " a, b ,c" << QStringList{"a", "b", "c"};
        QTest::newRow("empty parts kept") << "a,,b," << QStringList{"a", "", "b", ""};
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("only blanks") << "   " << QStringList();
        QTest::newRow("one comma") << "," << QStringList{"", ""};
    }

    void splitClientList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        QCOMPARE(util::splitClientList(text, QStringLiteral(",")), parts);
    }

    // With the worker active, the used/total pair in host.processors decides the refined state: a
    // total of 0 is locked, 0 used of 4 is idle, 2 used of 4 is running. Without a slash there is
    // no pair, so the state stays active and the total is 0, though the slot still shows the text.
    void workerSlots_data()
    {
        QTest::addColumn<QString>("resources");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("refined");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("cores");
        // The column is declared as int, and QtTest rejects a row value of another type, so the
        // state is kept in an int before it is streamed.
        const int active = VnState::Active;
        QTest::newRow("0/0 locked") << "host.processors=0/0" << active << "locked"
                                    << "0/0" << 0 << 0;
        QTest::newRow("0/4 idle") << "host.processors=0/4" << active << "idle"
                                  << "0/4" << 4 << 0;
        QTest::newRow("2/4 running") << "host.processors=2/4" << active << "running"
                                     << "2/4" << 4 << 0;
        QTest::newRow("no slash") << "host.processors=4" << active << "active"
                                  << "4" << 0 << 0;
        // The same 0/4 that makes an active worker idle must not hide that this one is down.
        QTest::newRow("down stays down") << "host.processors=0/4" << int(VnState::Down) << "down"
                                         << "0/4" << 4 << 0;
        // The slot mixes the two resources: the 2 in use comes from host.processors, the total of
        // 8 from host.cores. The cores' own count of 3 is not shown.
        QTest::newRow("slots with cores")
            << "host.processors=2/4,host.cores=3/8" << active << "running"
            << "2/8" << 4 << 8;
        // Only host.processors refines the state: 3 cores are in use here, yet the worker stays
        // active. The slot falls back to the cores' pair.
        QTest::newRow("cores alone") << "host.cores=3/8" << active << "active"
                                     << "3/8" << 0 << 8;
        // A cores value without a slash is no pair, so it counts as 0 cores and the slot keeps the
        // processors' 2/4.
        QTest::newRow("cores without slash")
            << "host.processors=2/4,host.cores=8" << active << "running"
            << "2/4" << 4 << 0;
    }

    void workerSlots()
    {
        QFETCH(QString, resources);
        QFETCH(int, state);
        QFETCH(QString, refined);
        QFETCH(QString, slot);
        QFETCH(int, processors);
        QFETCH(int, cores);
        const VnHost h = host("render1", resources, {}, state);
        const auto worker = util::toVornWorker(&h);
        QCOMPARE(worker->state, refined);
        QCOMPARE(worker->slot, slot);
        QCOMPARE(worker->processors, processors);
        QCOMPARE(worker->cores, cores);
    }

    // A version is split only if it has all three parts, with "." or "_" between major and minor
    // and "-" before the point. "7.5" lacks the point, so the text is kept but the numbers stay 0.
    // The point is a text because it may carry a suffix, as in "3b".
    void workerVersion_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("point");
        QTest::newRow("7.5-1") << "host.vorn_version=7.5-1"
                               << "7.5-1" << 7 << 5 << "1";
        QTest::newRow("point with suffix") << "host.vorn_version=10_2-3b"
                                           << "10_2-3b" << 10 << 2 << "3b";
        QTest::newRow("no match") << "host.vorn_version=7.5"
                                  << "7.5" << 0 << 0 << "0";
        QTest::newRow("absent") << "host.os=linux"
                                << "Unknown" << 0 << 0 << "0";
    }

    void workerVersion()
    {
        QFETCH(QString, properties);
        QFETCH(QString, version);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, point);
        const VnHost h = host("render1", "", properties);
        const auto worker = util::toVornWorker(&h);
        QCOMPARE(worker->version, version);
        QCOMPARE(worker->majorVersion, major);
        QCOMPARE(worker->minorVersion, minor);
        QCOMPARE(worker->pointVersion, point);
        // None of the rows gives a patch version, so the default text is expected throughout.
        QCOMPARE(worker->patchVersion, QStringLiteral("Unknown"));
    }

    void workerTexts()
    {
        // The converter remembers a worker's number by name across calls, and so across tests. No
        // other test here converts "render2"; using that name elsewhere with a different address
        // could break the number check below.
        VnHost h = host("render2", "host.memory=1024/16384,host.vorn_class=x",
                        "host.os=linux,host.vorn_version=7.5-1");
        RecordFields::assign(h, 19, VnString("Busy.."));
        RecordFields::assign(h, 22, VnString("cmdline, maya"));
        RecordFields::assign(h, 3, VnAddress(VnString("127.0.0.9")));
        RecordFields::assign(h, 23, farmTime(100));
        const auto worker = util::toVornWorker(&h);
        QCOMPARE(worker->name, QStringLiteral("render2"));
        QCOMPARE(worker->id(), QVariant(QStringLiteral("render2")));
        // The memory resource reads used/total, so 1024/16384 fills two members.
        QCOMPARE(worker->memoryUsed, 1024);
        QCOMPARE(worker->memory, 16384);
        QVERIFY(!worker->resources.contains("host.vorn_class"));
        QCOMPARE(worker->os, QStringLiteral("linux"));
        // Exactly one trailing stop is removed, so "Busy.." keeps its first.
        QCOMPARE(worker->reason, QStringLiteral("Busy."));
        QCOMPARE(worker->jobTypes, (QStringList{"cmdline", "maya"}));
        QCOMPARE(worker->address, QStringLiteral("127.0.0.9"));
        QCOMPARE(worker->flags, QStringLiteral("0"));
        QCOMPARE(worker->lastUpdate.toSecsSinceEpoch(), qint64(946702800 + 100));
        // Last contact was never assigned, and for a worker that gives a null time, unlike an
        // agenda item, whose unset times come out as the farm's origin.
        QVERIFY(worker->lastContact.isNull());
        // a name keeps the number it got first, whatever address it comes with later
        const int number = worker->numericId;
        QCOMPARE(number, int(VnAddress(VnString("127.0.0.9")).value()));
        RecordFields::assign(h, 3, VnAddress(VnString("127.0.0.10")));
        QCOMPARE(util::toVornWorker(&h)->numericId, number);

        // A null record still yields an object, filled with defaults, so callers can read its
        // members without a null check.
        const auto none = util::toVornWorker(nullptr);
        QVERIFY(none->name.isEmpty());
        QCOMPARE(none->version, QStringLiteral("Unknown"));
    }

    void reasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("converted");
        QTest::newRow("one stop") << "Busy."
                                  << "Busy";
        QTest::newRow("two stops") << "Busy.."
                                   << "Busy.";
        QTest::newRow("none") << "Busy"
                              << "Busy";
        QTest::newRow("only a stop") << "."
                                     << "";
    }

    // The same rule has to hold for a job's reason (field 18) and a worker's (field 19), so each
    // row goes through both conversions.
    void reasons()
    {
        QFETCH(QString, reason);
        QFETCH(QString, converted);
        VnJob job;
        RecordFields::assign(job, 18, vn(reason));
        QCOMPARE(util::toVornJob(&job)->reason, converted);
        VnHost worker;
        RecordFields::assign(worker, 19, vn(reason));
        QCOMPARE(util::toVornWorker(&worker)->reason, converted);
    }

    // Fills one job with a frame, an instance, a callback and a package text, converts it once and
    // checks each part. Members with a setter are set through it; the others are assigned by field
    // number.
    void jobMembers()
    {
        VnJob job;
        RecordFields::assign(job, 1, int32_t(42));
        job.setName("shot010");
        job.setPgrp(42);
        job.setReservations("host.processors=1,host.vorn_class=x,host.memory=2048");
        job.setHosts("a, b");
        // An empty text must give an empty list, not a list holding one empty name.
        job.setOmitGroups("");
        job.setProdShow("show");
        job.setProdSeq("seq");
        job.setProdCustom5("five");
        job.status().setValue(VnStatus::Running);
        job.timeSubmit().setValue(1000);
        job.timeStart().setValue(2000);
        // completion and estimate never set
        RecordFields::assign(job.todoTally(), 0, int32_t(2)); // running
        RecordFields::assign(job.todoTally(), 2, int32_t(3)); // complete
        RecordFields::assign(job.todoTally(), 7, int32_t(4)); // waiting
        auto* frame = new VnWork;
        RecordFields::assign(*frame, 1, VnString("0001"));
        RecordFields::assign(*frame, 6, int32_t(42));
        RecordFields::assign(*frame, 4, VnStatus(VnStatus::Waiting));
        job.agenda().append(frame);
        auto* instance = new VnSubjob;
        // The instance's slot count is read from this reservation text: host.processors=3 becomes
        // jobSlots 3.
        RecordFields::assign(*instance, 15, VnString("host.processors=3"));
        RecordFields::assign(*instance, 4, VnStatus(VnStatus::Complete));
        RecordFields::assign(*instance, 13, farmTime(500));
        job.subjobs().append(instance);
        auto* callback = new VnCallback;
        RecordFields::assign(*callback, 3, VnString("print(1)"));
        RecordFields::assign(*callback, 2, int32_t(VnCallback::Python));
        job.callbacks().append(callback);
        // Nested parentheses make a tree: root holds a, with the value 1, and b, which in turn
        // holds c and d. The root itself does not appear in the converted list.
        RecordFields::assign(job, 15, VnString("(root=(a=1)(b=(c=2)(d=3)))"));

        const auto j = util::toVornJob(&job);
        QCOMPARE(j->id(), QVariant(42));
        QCOMPARE(j->name, QStringLiteral("shot010"));
        QCOMPARE(j->status, QStringLiteral("running"));
        QCOMPARE(j->reservations.keys(), (QStringList{"host.memory", "host.processors"}));
        QCOMPARE(j->hosts, (QStringList{"a", "b"}));
        QVERIFY(j->omitGroups.isEmpty());
        QCOMPARE(j->show, QStringLiteral("show"));
        QCOMPARE(j->sequence, QStringLiteral("seq"));
        QCOMPARE(j->custom5, QStringLiteral("five"));
        QCOMPARE(j->timeSubmit.toSecsSinceEpoch(), qint64(946702800 + 1000));
        // timeStart, timeComplete and eta are variants: a date and time once set, the text "--"
        // before that. Code that reads them has to allow for both; timeSubmit is a plain date and
        // time.
        QCOMPARE(j->timeStart.toDateTime().toSecsSinceEpoch(), qint64(946702800 + 2000));
        QCOMPARE(j->timeComplete, QVariant(QStringLiteral("--")));
        QCOMPARE(j->eta, QVariant(QStringLiteral("--")));
        // The 2 running and 4 waiting items make 6, both assigned and active; with the 3 complete
        // ones the total is 9.
        QCOMPARE(j->todoTally.assigned, 6);
        QCOMPARE(j->todoTally.active, 6);
        QCOMPARE(j->todoTally.done, 3);
        QCOMPARE(j->todoTally.total, 9); // the sums are not counted again
        QCOMPARE(j->averageTime, 0.0);

        QCOMPARE(j->agenda.size(), 1);
        const type::VornWork& w = j->agenda.at(0);
        // A work id is the pid, a colon and the item's name.
        QCOMPARE(w.workId, QStringLiteral("42:0001"));
        QCOMPARE(w.status, QStringLiteral("waiting"));
        QVERIFY(!w.done && !w.complete);
        // a frame that never started: the farm's origin, recognisable as unset
        QVERIFY(util::isUnsetFarmTime(w.timeStart));
        QVERIFY(util::isUnsetFarmTime(w.timeComplete));

        QCOMPARE(j->subJobs.size(), 1);
        const type::VornSubJob& s = j->subJobs.at(0);
        QCOMPARE(s.jobSlots, 3);
        QVERIFY(s.done && s.complete);
        QVERIFY(!util::isUnsetFarmTime(s.timeStart));
        QVERIFY(util::isUnsetFarmTime(s.timeComplete));

        QCOMPARE(j->callbacks.size(), 1);
        QCOMPARE(j->callbacks.at(0).code, QStringLiteral("print(1)"));
        QCOMPARE(j->callbacks.at(0).languageString, QStringLiteral("python"));

        // the root's children, each with its subtree
        QCOMPARE(j->packages.size(), 2);
        QCOMPARE(j->packages.at(0).name, QStringLiteral("a"));
        QCOMPARE(j->packages.at(0).value, QStringLiteral("1"));
        QCOMPARE(j->packages.at(1).name, QStringLiteral("b"));
        QCOMPARE(j->packages.at(1).packages.size(), 2);
        QCOMPARE(j->packages.at(1).packages.at(1).value, QStringLiteral("3"));
        // b is a table because its value is a list of packages and not a plain text.
        QCOMPARE(j->packages.at(1).objectType, int(VnPackage::Table));
    }

    // A long agenda converts as item by item: the texts and times one item shares with the
    // one before, and those that change, in every field.
    void agendaAsItemByItem()
    {
        const int32_t unset = 0;
        // Neighbouring rows differ in a few fields at a time, so a value wrongly carried over from
        // the row before shows up. Rows 8 and 13 go back to unset values after set ones. Other
        // rows hold an empty name, pid -1, a start before the farm's origin, non-ASCII text and
        // bytes that are not valid UTF-8. The update time 2000000000 plus the origin is
        // 2946702800, more than a signed 32-bit integer can hold.
        const Item items[] = {
            {"1", 42, "quad01", VnStatus::Waiting, 0, "", unset, unset, unset},
            {"2", 42, "quad01", VnStatus::Waiting, 0, "", unset, unset, unset},
            {"3", 42, "quad02", VnStatus::Running, 0x0a000001, "", 1000, unset, 1000},
            {"4", 42, "quad02", VnStatus::Running, 0x0a000001, "", 1000, unset, 1001},
            {"5", 42, "quad01", VnStatus::Complete, 0x0a000002, "00:11:22:33:44:55", 1000, 1500,
             1500, "out.exr"},
            {"6", 42, "quad01", VnStatus::Complete, 0x0a000002, "00:11:22:33:44:55", 1001, 1500,
             1500, "out.exr"},
            {"7", 42, "quad01", VnStatus::Failed, 0x0a000002, "00:11:22:33:44:66", 1001, 1600, 1700},
            {"8", 42, "", VnStatus::Waiting, 0, "", unset, unset, unset},
            {"", -1, "", VnStatus::Waiting, 0, "", unset, unset, unset},
            {"0010-0020", 7, "quad03", VnStatus::Running, 0xc0a80001, "", -5, unset, 2000000000},
            {"\xc3\xa9t\xc3\xa9", 7, "h\xc3\xb4te", VnStatus::Running, 0xc0a80001, "", -5, unset,
             2000000000},
            {"\xff\xfe", 7, "h\xc3\xb4te", VnStatus::Running, 0, "", 1000, 1000, 1000},
            {"9", 42, "quad01", VnStatus::Waiting, 0, "", unset, unset, unset},
        };
        VnWorkList agenda;
        for (const Item& item : items)
            agenda.append(work(item));
        // A null entry must keep its place as a default item, or the rows after it would shift. A
        // real item follows, to check that the conversion goes on properly past the gap.
        agenda.append(nullptr);
        agenda.append(work(items[0]));

        QVector<type::VornWork> fast;
        fast.append(type::VornWork()); // what the list held before stays
        util::appendVornWorks(agenda, fast);
        // 13 rows, the null entry and the repeated first row make 15, plus the item that was there
        // before: 16.
        QCOMPARE(fast.size(), agenda.count() + 1);
        for (int i = 0; i < agenda.count(); ++i) {
            // The single-item conversion serves as the reference; a null entry is compared with a
            // default VornWork.
            const type::VornWork plain =
                agenda.at(i) ? util::toVornWork(*agenda.at(i)) : type::VornWork();
            // Shifted by one because of the item already in the list.
            const type::VornWork& w = fast.at(i + 1);
            compareText(w.name, plain.name, "name", i);
            compareText(w.address, plain.address, "address", i);
            compareText(w.macAddress, plain.macAddress, "macAddress", i);
            compareText(w.host, plain.host, "host", i);
            compareText(w.data, plain.data, "data", i);
            compareText(w.dependency, plain.dependency, "dependency", i);
            compareText(w.result, plain.result, "result", i);
            compareText(w.status, plain.status, "status", i);
            compareText(w.workId, plain.workId, "workId", i);
            compareTime(w.timeStart, plain.timeStart, "timeStart", i);
            compareTime(w.timeComplete, plain.timeComplete, "timeComplete", i);
            compareTime(w.lastUpdate, plain.lastUpdate, "lastUpdate", i);
            QCOMPARE(w.id, plain.id);
            QCOMPARE(w.pid, plain.pid);
            QCOMPARE(w.subId, plain.subId);
            QCOMPARE(w.timeCumulative, plain.timeCumulative);
            QCOMPARE(w.done, plain.done);
            QCOMPARE(w.complete, plain.complete);
        }
        // the fields the rows show, as the farm set them
        QCOMPARE(fast.at(3).workId, QStringLiteral("42:3"));
        // Comparing the two conversions cannot reveal a mistake they share, so some results are
        // checked against fixed values. Index 3 is the third row, whose address 0x0a000001 reads
        // from the high byte down as 10.0.0.1.
        QCOMPARE(fast.at(3).address, QStringLiteral("10.0.0.1"));
        // An empty name still leaves the colon in the id.
        QCOMPARE(fast.at(9).workId, QStringLiteral("-1:"));
        QCOMPARE(fast.at(11).workId, QStringLiteral("7:\u00e9t\u00e9"));
        QCOMPARE(fast.at(6).timeComplete.toSecsSinceEpoch(), qint64(946702800 + 1500));
        QVERIFY(util::isUnsetFarmTime(fast.at(1).timeStart));
    }

    void nullRecords()
    {
        const auto job = util::toVornJob(nullptr);
        QCOMPARE(job->numericId, 0);
        // Without a record the start is a null variant, not the "--" that an existing job gives
        // for an unset time.
        QVERIFY(job->timeStart.isNull());
        QVERIFY(util::toVornCallback(nullptr).code.isEmpty());
        // Unset means equal to the farm's origin; a null QDateTime is something else, so code that
        // may meet both has to test for both.
        QVERIFY(!util::isUnsetFarmTime(QDateTime()));
    }

    void debugText()
    {
        QString written;
        // QDebug puts a space after each plain text, but the VnString is written without quotes
        // and without a space after it, which is why "d" follows "b c" directly. The temporary
        // QDebug ends with this statement, so the text is complete before it is compared.
        QDebug(&written) << "a" << VnString("b c") << "d";
        QCOMPARE(written, QStringLiteral("a b cd "));
    }
};

// No application object is created, so the conversions tested here have to work without
// QCoreApplication or an event loop.
QTEST_APPLESS_MAIN(TestRecordConversion)
#include "tst_recordconversion.moc"
