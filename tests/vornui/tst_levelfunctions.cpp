/*
 * Checks how list rows are grouped into levels: the key a level computes for an item, and the
 * order in which the resulting groups are sorted. Items come from fixtures; keys are computed by
 * evaluateLevelScript, either through the levels of the job and worker column tables or through
 * levels made here from short Python scripts. The interpreter is started once before the first
 * test and stopped after the last, and the script tests depend on that.
 */
#include "ItemFixtures.h"
#include "model/ColumnCatalogue.h"
#include "model/LevelFunction.h"
#include "python/PythonEnvironment.h"
#include "supervisor/RecordScripting.h"

#include <QtTest>

using ItemPtr = std::shared_ptr<type::VornItem>;

namespace {

// Evaluates the first level of that name for the item. An unknown name gives a telling text
// instead of an invalid value, so a mistyped level shows up in the failure message.
QVariant keyOf(const LevelTable& table, const QString& name, const ItemPtr& item)
{
    for (const auto& entry : table) {
        if (entry.first == name)
            return evaluateLevelScript(entry.second, item);
    }
    return QStringLiteral("<no level %1>").arg(name);
}

// An unknown name gives a default-constructed order, and the caller invokes the result at once, so
// the name has to be one the table holds.
LevelFunction::GroupOrder orderOf(const LevelTable& table, const QString& name)
{
    for (const auto& entry : table) {
        if (entry.first == name)
            return entry.second.groupOrder;
    }
    return {};
}

// Group orders take and return lists of QVariant, so the plain texts of the test rows are wrapped
// here.
QList<QVariant> texts(const QStringList& list)
{
    QList<QVariant> values;
    for (const QString& text : list)
        values << text;
    return values;
}

} // namespace

class TestLevelFunctions : public QObject
{
    Q_OBJECT

private slots:
    // The record types are registered before the interpreter starts; the scripts further down call
    // methods on them.
    void initTestCase()
    {
        type::registerScriptingTypes();
        python::PythonEnvironment::start();
    }

    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void groupOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("expected");
        // Ranges are sorted by number, highest first, and a key that is no range goes to the end.
        QTest::newRow("id ranges, highest first")
            << "idRange" << QStringList{"1000-1999", "3000-3999", "abc", "2000-2999"}
            << QStringList{"3000-3999", "2000-2999", "1000-1999", "abc"};
        // The order follows the length of time and not the text: 5 minutes, 1 hour (60), 90
        // minutes, 2 hours (120), 1 day. A job that has not started comes before them all.
        QTest::newRow("elapsed") << "elapsed" << QStringList{"> 1 day",          "< 2 hours ago",
                                                             "Not yet",          "< 5 minutes ago",
                                                             "< 90 minutes ago", "< 1 hour ago"}
                                 << QStringList{"Not yet",       "< 5 minutes ago",
                                                "< 1 hour ago",  "< 90 minutes ago",
                                                "< 2 hours ago", "> 1 day"};
        // Sorted as text in descending order these keys would stay 5, 40, 300, so the row tells a
        // numeric order from a textual one. The ascending row does the same, since as text 10
        // would precede 7.
        QTest::newRow("descending numbers")
            << "descending" << QStringList{"5", "40", "300"} << QStringList{"300", "40", "5"};
        QTest::newRow("ascending numbers")
            << "ascending" << QStringList{"10", "7", "9"} << QStringList{"7", "9", "10"};
    }

    void groupOrders()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        // Test rows name their order by these keys. QMap::value returns an empty order for another
        // name, so a new row needs an entry here.
        const QMap<QString, LevelFunction::GroupOrder> orders{
            {"idRange", LevelFunction::idRangeOrderFunction()},
            {"elapsed", LevelFunction::elapsedTextOrderFunction()},
            {"descending", LevelFunction::descendingNumberOrderFunction()},
            {"ascending", LevelFunction::ascendingNumberOrderFunction()}};
        QCOMPARE(orders.value(order)(texts(keys)), texts(expected));
    }

    void unknownUnitCountsAsNoAge()
    {
        // A unit that is not recognised sorts as if there were no age, hence before one minute.
        // The next check keeps the comparison strict: equal texts are not less than each other, as
        // sorting requires.
        QVERIFY(LevelFunction::elapsedTextLessThan("< 3 fortnights", "< 1 minute ago"));
        QVERIFY(!LevelFunction::elapsedTextLessThan("Not yet", "Not yet"));
    }

    void defaultKeyIsZero()
    {
        // A level made without a key function puts every item under the integer 0, which is a
        // valid key and not an empty variant.
        const LevelFunction level(LevelKeyFunction(), LevelFunction::defaultOrderFunction());
        QCOMPARE(evaluateLevelScript(level, fixture::jobItem(fixture::job(1))), QVariant(int(0)));
    }

    void jobCatalogue_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QVariant>("key");
        // Ids are grouped by thousands: 12345 falls into 12000-12999. The rows for 999 and 1000
        // hold the border between two groups, and 0 belongs to the first.
        QTest::newRow("id 12345") << 12345 << "ID" << QVariant("12000-12999");
        QTest::newRow("id 999") << 999 << "ID" << QVariant("0-999");
        QTest::newRow("id 1000") << 1000 << "ID" << QVariant("1000-1999");
        QTest::newRow("id 0") << 0 << "ID" << QVariant("0-999");
        QTest::newRow("empty client") << 1 << "Client" << QVariant("N/A");
        QTest::newRow("empty cluster") << 1 << "Cluster" << QVariant("None");
        QTest::newRow("status column") << 1 << "Status" << QVariant("pending");
        QTest::newRow("user column") << 1 << "User" << QVariant("ann");
        QTest::newRow("no hosts") << 1 << "Hosts" << QVariant("None");
        QTest::newRow("not started") << 1 << "Started" << QVariant("Not yet");
        QTest::newRow("no estimate") << 1 << "ETA" << QVariant("Unknown");
    }

    void jobCatalogue()
    {
        QFETCH(int, id);
        QFETCH(QString, level);
        QFETCH(QVariant, key);
        auto record = fixture::job(id);
        // Set for every row, though only the Started level depends on it: this text has to read as
        // not started.
        record->timeStart = QStringLiteral("--");
        QCOMPARE(keyOf(buildJobColumnTable(), level, fixture::jobItem(record)), key);
    }

    void jobCatalogueLists()
    {
        // Levels over several values give a list as their key: the hosts as they are, and each
        // reservation joined as name=value. The priority, a number in the record, comes out as
        // text.
        auto record = fixture::job(1);
        record->hosts = QStringList{"a", "b"};
        record->reservations = {{"host", "1"}, {"mem", "2"}};
        record->priority = 20;
        const ItemPtr item = fixture::jobItem(record);
        QCOMPARE(keyOf(buildJobColumnTable(), "Hosts", item), QVariant(QStringList{"a", "b"}));
        QCOMPARE(keyOf(buildJobColumnTable(), "Reservations", item),
                 QVariant(QStringList{"host=1", "mem=2"}));
        QCOMPARE(keyOf(buildJobColumnTable(), "Priority", item), QVariant("20"));
    }

    void workerCatalogue_data()
    {
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("gigabytes");
        // Memory is divided by 1024 and rounded to the nearest whole number: 1535 / 1024 is 1.499
        // and gives 1, while 1536 / 1024 is 1.5 and gives 2. 2560 is exactly 2.5 and gives 3, so
        // halves go up and not to the even neighbour.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1023") << 1023 << 1;
        QTest::newRow("1535") << 1535 << 1;
        QTest::newRow("1536") << 1536 << 2;
        QTest::newRow("2559") << 2559 << 2;
        QTest::newRow("2560") << 2560 << 3;
    }

    void workerCatalogue()
    {
        QFETCH(int, memory);
        QFETCH(int, gigabytes);
        auto worker = std::make_shared<type::VornWorker>();
        worker->name = "w";
        worker->memory = memory;
        // The property exists but is empty, which must count as an unknown number of CPUs.
        worker->properties = {{"host.cpus", ""}};
        worker->jobTypes = QStringList{"a", "b"};
        const ItemPtr item = fixture::workerItem(worker);
        QCOMPARE(keyOf(buildWorkerColumnTable(), "Memory (GB)", item), QVariant(gigabytes));
        QCOMPARE(keyOf(buildWorkerColumnTable(), "CPUs", item), QVariant("Unknown"));
        QCOMPARE(keyOf(buildWorkerColumnTable(), "Job Types", item),
                 QVariant(QStringList{"a", "b"}));
        // CPU groups go from the highest number down, with the group that has no number last.
        QCOMPARE(orderOf(buildWorkerColumnTable(), "CPUs")(texts({"Unknown", "4", "16"})),
                 texts({"16", "4", "Unknown"}));
    }

    void cataloguesAreBuiltOnce()
    {
        // Comparing addresses shows that both calls return the same table and not an equal copy.
        // The sizes and last names below have to follow when a level is added or removed.
        QCOMPARE(&buildJobColumnTable(), &buildJobColumnTable());
        QCOMPARE(buildJobColumnTable().size(), 31);
        QCOMPARE(buildWorkerColumnTable().size(), 31);
        QCOMPARE(buildJobColumnTable().last().first, QString("ETA"));
        QCOMPARE(buildWorkerColumnTable().last().first, QString("Changed"));
    }

    void pythonLevelGroupsByScript()
    {
        // The script leaves its key in level_name and reaches the item's record as job. One level
        // is evaluated for two items to show that the key follows the item.
        const LevelFunction level(LevelKeyFunction(QStringLiteral("level_name = job.status()")),
                                  LevelFunction::defaultOrderFunction());
        QCOMPARE(evaluateLevelScript(level, fixture::jobItem(fixture::job(1, "running"))),
                 QVariant("running"));
        QCOMPARE(evaluateLevelScript(level, fixture::jobItem(fixture::job(2, "failed"))),
                 QVariant("failed"));

        // For a worker item the record is called worker in the script. A Python list comes back as
        // a string list, the same form the Hosts level gives.
        auto worker = std::make_shared<type::VornWorker>();
        worker->name = "w";
        worker->state = "idle";
        const LevelFunction workerLevel(
            LevelKeyFunction(QStringLiteral("level_name = [worker.state(), 'x']")),
            LevelFunction::defaultOrderFunction());
        QCOMPARE(evaluateLevelScript(workerLevel, fixture::workerItem(worker)),
                 QVariant(QStringList{"idle", "x"}));
    }

    // A failing or silent script gives no key, never the previous item's.
    void failingScriptGivesNoKey_data()
    {
        QTest::addColumn<QString>("script");
        // For job 1 the condition is false and the key is assigned; for job 2 the script stops
        // before the assignment.
        QTest::newRow("raises") << "if job.id() == 2: raise ValueError('no')\nlevel_name = 'k'";
        QTest::newRow("never assigns") << "if job.id() != 2: level_name = 'k'";
    }

    void failingScriptGivesNoKey()
    {
        QFETCH(QString, script);
        const LevelFunction level{LevelKeyFunction(script), LevelFunction::defaultOrderFunction()};
        // Job 1 has to go first: it leaves a key behind that the evaluation for job 2 could
        // wrongly pick up.
        QCOMPARE(evaluateLevelScript(level, fixture::jobItem(fixture::job(1))), QVariant("k"));
        QVERIFY(!evaluateLevelScript(level, fixture::jobItem(fixture::job(2))).isValid());
    }
};

QTEST_MAIN(TestLevelFunctions)
#include "tst_levelfunctions.moc"
