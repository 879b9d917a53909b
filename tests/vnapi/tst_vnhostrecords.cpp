/*
 * Checks how host-side records parse, evaluate, copy and encode. Text such as "host.available =
 * watchdog 30" goes through VnProperty::parse, which leaves a plain value or a rule object behind
 * it. The rules are then evaluated against a VnStringHash context, which supplies their input and
 * which some of them rewrite. Encoding tests compare bytes or field numbers obtained through
 * WireBuilder with expected ones. The test slots build their own objects and share no state, so
 * their order does not matter.
 */
#include "WireBuilder.h"

#include "VnHost.h"
#include "VnLoadMonitor.h"
#include "VnPost.h"
#include "VnProperty.h"
#include "VnPropertyHash.h"
#include "VnScreenSaver.h"
#include "VnSupe.h"
#include "VnWatchDog.h"
#include "VnWeekCalendar.h"

#include <QtTest>

namespace {

// Copies by the string's own length instead of stopping at the first zero byte, so a stray zero
// inside a value would fail a comparison and not hide behind it.
QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which Qt Test
// then runs once per row.
class TestVnHostRecords : public QObject
{
    Q_OBJECT

private slots:
    void propertyParse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("fullName");
        QTest::addColumn<QByteArray>("rule");
        QTest::newRow("host") << QByteArray("host.memory = 4096") << 2 << QByteArray("memory")
                              << QByteArray("4096") << QByteArray("host.memory") << QByteArray();
        // The value ends at the first blank after it starts, so "maya, more" yields "maya,". The
        // comma is kept because it is not a separator at this level; splitting at commas belongs
        // to VnPropertyHash.
        QTest::newRow("global") << QByteArray("global.licence=maya, more") << 3
                                << QByteArray("licence") << QByteArray("maya,")
                                << QByteArray("global.licence") << QByteArray();
        // A prefix that is not recognised gives kind 0 and drops the value, but the name is still
        // read. The full name is rebuilt from the kind, so "foo" comes back as "unknown".
        QTest::newRow("unknown kind keeps no value")
            << QByteArray("foo.memory = 4096") << 0 << QByteArray("memory") << QByteArray()
            << QByteArray("unknown.memory") << QByteArray();
        // Without a dot the whole left side is taken as the kind and the name is empty. The full
        // name keeps its dot, giving "host.", and the value is still read.
        QTest::newRow("no dot") << QByteArray("host = 1") << 2 << QByteArray() << QByteArray("1")
                                << QByteArray("host.") << QByteArray();
        // With a rule, value() is the rule's current result and not its argument: a watchdog
        // reports "1" straight after parsing, and the 30 stays inside the rule.
        QTest::newRow("watchdog") << QByteArray("host.available = watchdog 30") << 2
                                  << QByteArray("available") << QByteArray("1")
                                  << QByteArray("host.available") << QByteArray("watchdog");
        QTest::newRow("load monitor starts idle")
            << QByteArray("host.state = loadmonitor busy|idle|300") << 2 << QByteArray("state")
            << QByteArray("idle") << QByteArray("host.state") << QByteArray("loadmonitor");
        QTest::newRow("screen saver")
            << QByteArray("host.free = screensaver 0") << 2 << QByteArray("free") << QByteArray("1")
            << QByteArray("host.free") << QByteArray("screensaver");
        // The word "value" is itself a rule name, so it is taken off and a rule object exists,
        // unlike in the rows that hold a bare number.
        QTest::newRow("plain value rule")
            << QByteArray("global.x = value 7") << 3 << QByteArray("x") << QByteArray("7")
            << QByteArray("global.x") << QByteArray("value");
    }

    void propertyParse()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, kind);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, fullName);
        QFETCH(QByteArray, rule);
        VnProperty property;
        property.parse(VnString(input.constData()));
        QCOMPARE(property.kind(), kind);
        QCOMPARE(text(property.name()), name);
        QCOMPARE(text(property.value()), value);
        QCOMPARE(text(property.fullName()), fullName);
        // A null rule is mapped to an empty name, so an empty rule column means that no rule
        // object was created.
        QCOMPARE(property.rule() ? text(property.rule()->ruleName()) : QByteArray(), rule);
    }

    // Text without an equals sign must leave the property as the earlier parse set it. If the
    // second call took effect even in part, the kind would turn from 2 into 3 or the value would
    // be lost.
    void propertyWithoutEqualsUnchanged()
    {
        VnProperty property;
        property.parse("host.memory = 4");
        property.parse("global.other");
        QCOMPARE(property.kind(), 2);
        QCOMPARE(text(property.fullName()), QByteArray("host.memory"));
        QCOMPARE(text(property.value()), QByteArray("4"));
    }

    void propertyCopyOwnsItsRule()
    {
        // The original lives on the heap so that it can be destroyed before the copy is examined.
        // A copy that merely shared the rule pointer would be left pointing at a deleted rule.
        auto* original = new VnProperty;
        original->parse("host.up = watchdog 5");
        VnProperty copy(*original);
        const VnValue* originalRule = original->rule();
        delete original;
        QVERIFY(copy.rule());
        QVERIFY(copy.rule() != originalRule);
        // toString() gives back the argument, "5", whereas the value of a fresh watchdog would be
        // "1".
        QCOMPARE(text(copy.rule()->toString()), QByteArray("5"));
    }

    void propertyHash()
    {
        VnPropertyHash hash;
        // Entries are separated by commas and found by their full name, prefix included. Braces
        // around a value are removed, so "{2}" is stored as "2".
        hash.parse("host.memory = 4096, global.licence = 3, host.cpus = {2}");
        QCOMPARE(hash.count(), 3);
        QVERIFY(hash.find("host.memory"));
        QCOMPARE(text(hash.find("host.memory")->value()), QByteArray("4096"));
        QCOMPARE(text(hash.find("global.licence")->value()), QByteArray("3"));
        QCOMPARE(text(hash.find("host.cpus")->value()), QByteArray("2"));
        // Parsing replaces the contents instead of adding to them: empty text takes the count from
        // 3 to 0.
        hash.parse("");
        QCOMPARE(hash.count(), 0);
    }

    void createValue_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("watchdog after blanks")
            << QByteArray("  watchdog 5") << QByteArray("watchdog") << QByteArray("5");
        // Rule names are matched with their case, so "Watchdog" creates no rule.
        QTest::newRow("capital letter") << QByteArray("Watchdog 5") << QByteArray() << QByteArray();
        QTest::newRow("value without argument")
            << QByteArray("value") << QByteArray("value") << QByteArray();
        QTest::newRow("tab before argument")
            << QByteArray("screensaver\t3") << QByteArray("screensaver") << QByteArray("3");
        // An argument of 0 is raised to 1, while one that is not a number falls back to 30, as the
        // next row shows.
        QTest::newRow("watchdog zero")
            << QByteArray("watchdog 0") << QByteArray("watchdog") << QByteArray("1");
        QTest::newRow("watchdog not a number")
            << QByteArray("watchdog x") << QByteArray("watchdog") << QByteArray("30");
        QTest::newRow("number") << QByteArray("4096") << QByteArray() << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    }

    void createValue()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, shown);
        // vnCreateValue returns null when the text does not begin with a rule name; otherwise the
        // caller owns the new object, which the unique_ptr deletes.
        std::unique_ptr<VnValue> value(vnCreateValue(VnString(input.constData())));
        QCOMPARE(value ? text(value->ruleName()) : QByteArray(), rule);
        // The shown column is compared only when a rule exists, so it has no effect in the rows
        // that expect null.
        if (value)
            QCOMPARE(text(value->toString()), shown);
    }

    void watchDogEvaluate()
    {
        VnWatchDog dog;
        dog.parse("2"); // 120 s
        VnStringHash context;
        // With no last_activity entry in the context the watchdog stays at "1".
        dog.evaluate(context);
        QCOMPARE(text(dog.value()), QByteArray("1"));
        // The value comes first and the key second. 121 seconds is past the limit of 120 and gives
        // "0".
        context.insertGrowing(new VnString("121"), new VnString("last_activity"));
        dog.evaluate(context);
        QCOMPARE(text(dog.value()), QByteArray("0"));
        // Exactly 120 seconds still counts as within the limit, so the comparison is strict.
        // Inserting under the same key again makes this newer entry the one that is found.
        context.insertGrowing(new VnString("120"), new VnString("last_activity"));
        dog.evaluate(context);
        QCOMPARE(text(dog.value()), QByteArray("1"));
    }

    void loadMonitorEvaluate()
    {
        VnLoadMonitor monitor;
        monitor.parse("busy|idle|300");
        // A second parse extends the first: the texts are appended to the existing ones, giving
        // "busy+" and "idle!", and the missing third part leaves the threshold at 300.
        monitor.parse("+|!");
        QCOMPARE(text(monitor.loadedText()), QByteArray("busy+"));
        QCOMPARE(text(monitor.idleText()), QByteArray("idle!"));
        QCOMPARE(monitor.threshold(), 300);

        VnStringHash context;
        monitor.evaluate(context);
        QCOMPARE(text(monitor.value()), QByteArray("idle!"));
        // A report makes it loaded and is consumed.
        context.insertGrowing(new VnString("1"), new VnString("loadmonitor"));
        monitor.evaluate(context);
        QCOMPARE(text(monitor.value()), QByteArray("busy+"));
        QCOMPARE(text(*context.find("loadmonitor")), QByteArray("0"));
        // The report has already been spent and reads "0", yet the monitor stays loaded. The state
        // therefore outlives the single evaluation that consumed the report.
        monitor.evaluate(context);
        QCOMPARE(text(monitor.value()), QByteArray("busy+"));
    }

    void screenSaverEvaluate()
    {
        VnScreenSaver saver;
        saver.parse("0");
        // An argument of 0 does not mean no delay: it is stored as 60.
        QCOMPARE(saver.delay(), 60);
        VnStringHash context;
        // Without a ScreenSaver entry in the context the result is "1".
        saver.evaluate(context);
        QCOMPARE(text(saver.value()), QByteArray("1"));
        // Fresh activity: "0" and the entry becomes "1"; the value then stays
        // within the delay.
        context.insertGrowing(new VnString("0"), new VnString("ScreenSaver"));
        saver.evaluate(context);
        QCOMPARE(text(saver.value()), QByteArray("0"));
        QCOMPARE(text(*context.find("ScreenSaver")), QByteArray("1"));
        saver.evaluate(context);
        QCOMPARE(text(saver.value()), QByteArray("0"));
    }

    void weekCalendar()
    {
        VnWeekCalendar calendar;
        // A row is an hour followed by up to seven day texts. After 'g' the row for hour 9 is
        // full, so x stands where an hour is expected and is skipped. 23 then opens the next row,
        // where 170 is the text for day 1 and not an hour. cell() takes the day first, then the
        // hour.
        calendar.parse("9 'a' 'b' 'c' 'd' 'e' 'f' 'g' x 23 'late' 170 'far'");
        QCOMPARE(text(calendar.cell(0, 9)), QByteArray("a"));
        QCOMPARE(text(calendar.cell(6, 9)), QByteArray("g"));
        // The seven tokens after an hour fill the days, numbers included.
        QCOMPARE(text(calendar.cell(0, 23)), QByteArray("late"));
        QCOMPARE(text(calendar.cell(1, 23)), QByteArray("170"));
        QCOMPARE(text(calendar.cell(2, 23)), QByteArray("far"));
        QCOMPARE(text(calendar.cell(3, 23)), QByteArray());
        // Cells beyond the week are not written.
        VnWeekCalendar beyond;
        beyond.parse("170 'x' 'y'");
        QVERIFY(!text(beyond.toString()).contains("'x'"));

        const QList<QByteArray> lines = text(calendar.toString()).split('\n');
        // Splitting after the last line feed leaves an empty 25th piece.
        QCOMPARE(lines.size(), 25); // 24 lines, each ending in a line feed
        QCOMPARE(lines[0], QByteArray("0 '' '' '' '' '' '' '' "));
        QCOMPARE(lines[9], QByteArray("9 'a' 'b' 'c' 'd' 'e' 'f' 'g' "));
        QCOMPARE(lines[23], QByteArray("23 'late' '170' 'far' '' '' '' '' "));

        // The value is the text of the present hour, whatever day it is.
        VnWeekCalendar allWeek;
        // All 168 cells get the same text because the result depends on the clock at the time of
        // the test. Each parse adds one row, such as "9 'on' 'on' ...", and must keep the rows
        // parsed before it.
        for (int hour = 0; hour < 24; ++hour) {
            VnString line(hour);
            for (int day = 0; day < 7; ++day)
                line += " 'on'";
            allWeek.parse(line);
        }
        VnStringHash context;
        allWeek.evaluate(context);
        QCOMPARE(text(allWeek.value()), QByteArray("on"));
    }

    // A calendar encodes exactly like a plain value, with the same class id and type name. The
    // message holds just field 1, the current value, so the schedule itself does not reach the
    // receiver.
    void rulesTravelAsPlainValues()
    {
        VnWeekCalendar calendar;
        calendar.parse("1 'x'");
        calendar.setValue("x");
        VnValue plain;
        plain.setValue("x");
        QCOMPARE(calendar.classId(), 200);
        QCOMPARE(text(calendar.typeName()), QByteArray("value"));
        QCOMPARE(WireBuilder::encoded(calendar), WireBuilder::encoded(plain));
        QCOMPARE(WireBuilder::encoded(plain), WireBuilder().stringField(1, "x").message());
    }

    void hostCopyIsDeep()
    {
        VnHost host;
        host.subjobs().append(new VnSubjob);
        host.subjobs().append(new VnSubjob);
        const QByteArray before = WireBuilder::encoded(host);
        VnHost copy;
        // The target starts with an element of its own. A count of 2 after the copy, not 3, shows
        // that the list is replaced and not extended.
        copy.subjobs().append(new VnSubjob);
        copy.copy(host);
        QCOMPARE(copy.subjobs().count(), 2);
        QVERIFY(copy.subjobs().at(0) != host.subjobs().at(0));
        QCOMPARE(WireBuilder::encoded(copy), before);
        copy.subjobs().clear();
        QCOMPARE(host.subjobs().count(), 2);
        QCOMPARE(WireBuilder::encoded(host), before);
    }

    void hostFlagsText()
    {
        VnHost host;
        QCOMPARE(text(host.flagsText()), QByteArray("0"));
        // Decoding a message with the single field 12 set to 3 turns on both flags, whose names
        // are joined by a comma. With no flag set the text is "0" and not empty.
        const QByteArray bytes = WireBuilder().int32Field(12, 3).message();
        host.decode(bytes.constData(), bytes.size());
        QCOMPARE(text(host.flagsText()), QByteArray("dynamic,dedicated"));
    }

    void defaults()
    {
        QCOMPARE(VnSupe().id(), -1);
        const VnPost post;
        QCOMPARE(post.pid(), -1);
        QCOMPARE(post.id(), -1);
        QCOMPARE(post.port(), -1);
        // The cast is needed because post is const while bodyOf takes a record it may modify. The
        // list is the order of encoding, which is not ascending.
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(const_cast<VnPost&>(post))),
                 (QList<int>{2, 1, 4, 5, 3}));
        VnProperty property;
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(property)), (QList<int>{2, 1, 3}));
        QCOMPARE(property.kind(), 0);
    }
};

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestVnHostRecords)
#include "tst_vnhostrecords.moc"
