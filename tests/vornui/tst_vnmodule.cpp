// The farm's Python API as a plain Python process uses it, against the stand-in farm.

#include "../tsm/StandInFarm.h"

#include "util/PythonModules.h"

#include "Model.h"
#include "VnLimits.h"

#include <QJsonDocument>
#include <QReadLocker>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// Checks the farm's Python module from outside: each test hands a short script to a separate
// Python process, which talks to a farm living in this test process, and then compares what the
// script printed. Scripts pass through runPython, which answers the last printed line, and mostly
// through runJson, which parses that line as one JSON object. The farm is started once and shared,
// so jobs pile up from test to test. Tests that slow the farm, take rights away or lower the
// decode ceiling must undo that before their first check on the result, because a failing check
// returns from the method at once.
class TestVnModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void submitThenQuery();
    void jobKeys();
    void ranges_data();
    void ranges();
    void rangesPastTheFrameBound_data();
    void rangesPastTheFrameBound();
    void users();
    void refusals();
    void submissionTooLargeToReadIsRefused();
    void requestsLeaveOtherThreadsRunning();
    void waiterRunsWhileItsThreadWaits();
    void slowSubmissionIsWaitedForOrUnconfirmed();
    void serviceSwitches();

private:
    // Runs the script with `import vn` done and the supervisor set; answers its last line.
    QString runPython(const QString& script);
    QJsonObject runJson(const QString& script);

    // Started in initTestCase and used by the tests after it. Since it lives in this process,
    // tests can change its settings with set() and read its model directly, holding the model's
    // lock.
    std::unique_ptr<vornfarm::Farm> m_farm;
};

void TestVnModule::initTestCase()
{
    m_farm = startStandInFarm(
        [](vornfarm::Options& options) { options.frames = QStringLiteral("off"); });
    QVERIFY(m_farm->isRunning());
}

void TestVnModule::cleanupTestCase()
{
    m_farm->stop();
}

// Failures come back as text rather than as an error: "timed out", or "failed: " with the Python
// traceback, so that the comparison in the calling test shows the reason. The environment is
// copied afresh on each call, so a variable set with qputenv before the call reaches the script.
QString TestVnModule::runPython(const QString& script)
{
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script in users() looks up its own account under this name.
    environment.insert(QStringLiteral("VN_TEST_USER"), util::currentUserName());
    python.setProcessEnvironment(environment);
    // The script is appended right after a line break, so its first statement must start in column
    // 0. It can use json and vn without importing them.
    python.start(QStringLiteral("/usr/bin/python3.11"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, vn\nvn.setsupervisor('127.0.0.1')\n") + script});
    // Also false when the interpreter could not be started, so a missing python3.11 reads as
    // "timed out" too.
    if (!python.waitForFinished(60000))
        return QStringLiteral("timed out");
    const QString err = QString::fromUtf8(python.readAllStandardError());
    if (python.exitCode() != 0)
        return QStringLiteral("failed: ") + err;
    // Dropping empty parts removes the piece after the final line break; otherwise the last line
    // would be empty.
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // With no output the index is -1, for which value() gives an empty string where at() would
    // assert.
    return lines.value(lines.size() - 1);
}

// Text that is not a JSON object, such as a "failed: ..." answer, parses to an empty object; the
// warning then puts that text in the test log. Keys that are absent read as 0, false or empty, so
// a test needs at least one check that expects something else.
QJsonObject TestVnModule::runJson(const QString& script)
{
    const QString line = runPython(script);
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
    if (object.isEmpty())
        qWarning("python said: %s", qPrintable(line));
    return object;
}

void TestVnModule::submitThenQuery()
{
    // Goes through runPython because the printed list is Python's own notation with single quotes,
    // which is not valid JSON.
    const QString out = runPython(QStringLiteral(
        "print(vn.submit({'name':'t','prototype':'cmdline','agenda':vn.genframes('1-3')}))"));
    // Anchored at both ends: the answer must be exactly one record holding nothing but a numeric
    // id.
    QRegularExpression shape(QStringLiteral("^\\[\\{'id': (\\d+)\\}\\]$"));
    const auto match = shape.match(out);
    QVERIFY2(match.hasMatch(), qPrintable(out));
    const int id = match.captured(1).toInt();

    // arg() fills every %1 with the new id. 'lazy' asks for the job without its agenda and still
    // expects agenda() to give 3 frames. 'missing' puts an unknown id first, so element 0 is the
    // real job only if unknown ids are left out. 'none' shows that an empty id list means no jobs,
    // not all of them.
    const QJsonObject job = runJson(
        QStringLiteral(
            "job = vn.jobinfo(id=%1, agenda=True)[0]\n"
            "print(json.dumps({'third': job.agenda()[2]['name'], 'name': job['name'],\n"
            "    'user': job['user'], 'status': job['status'], 'frames': len(job.agenda()),\n"
            "    'lazy': len(vn.jobinfo(id=[%1])[0].agenda()),\n"
            "    'missing': vn.jobinfo(id=[999999, %1])[0]['id'], 'none': vn.jobinfo(id=[])}))")
            .arg(id));
    QCOMPARE(job.value("third").toString(), QStringLiteral("3"));
    QCOMPARE(job.value("name").toString(), QStringLiteral("t"));
    QCOMPARE(job.value("user").toString(), util::currentUserName());
    QCOMPARE(job.value("status").toString(), QStringLiteral("pending"));
    QCOMPARE(job.value("frames").toInt(), 3);
    QCOMPARE(job.value("lazy").toInt(), 3);
    QCOMPARE(job.value("missing").toInt(), id);
    QVERIFY(job.value("none").toArray().isEmpty());
}

void TestVnModule::jobKeys()
{
    // What resubmission removes, what the details pane prints, and no secret.
    const QJsonObject keys = runJson(QStringLiteral(
        "id = vn.submit({'name':'k','agenda':['a'],'package':{'output':'/r/a.#.png',"
        "'list':[1,'x(y)']},'priority':'7','env':{'A':'1'}})[0]['id']\n"
        "job = vn.jobinfo(id=id)[0]\n"
        "removed = ['agendastatus', 'auto_migrate_count', 'cpustally', 'globalorder', 'id',\n"
        "  'pgrp', 'localorder', 'p_agenda_cpus', 'p_agenda_priority', 'pid', 'reason',\n"
        "  'serverid', 'sourcehost', 'status', 'subjobstatus', 'timecomplete', 'timeout',\n"
        "  'timestart', 'timesubmit', 'todo', 'todotally', 'label', 'lastupdate']\n"
        "print(json.dumps({'missing': [k for k in removed if k not in job],\n"
        "  'types': sorted({type(v).__name__ for v in job.values()}),\n"
        "  'secret': [k for k in job if 'password' in k], 'priority': job['priority'],\n"
        "  'package': job['package'], 'env': job['env'], 'tally': sorted(job['todotally']),\n"
        "  'submitted': job['timesubmit'] > vn.VN_TIME_EPOCH_OFFSET}))"));
    QCOMPARE(keys.value("missing").toArray().size(), 0);
    // The set of value types over the whole job: anything else, a None, float or list for example,
    // would add a name here.
    QCOMPARE(keys.value("types").toVariant().toStringList(), QStringList({"dict", "int", "str"}));
    QCOMPARE(keys.value("secret").toArray().size(), 0);
    // Submitted as the text '7', it comes back as a number.
    QCOMPARE(keys.value("priority").toInt(), 7);
    const QJsonObject package = keys.value("package").toObject();
    QCOMPARE(package.value("output").toString(), QStringLiteral("/r/a.#.png"));
    // The conversion turns numbers into text, so the list's 1 matches "1". The second item checks
    // that parentheses inside a value survive the round trip.
    QCOMPARE(package.value("list").toVariant().toStringList(), QStringList({"1", "x(y)"}));
    QCOMPARE(keys.value("env").toObject().value("A").toString(), QStringLiteral("1"));
    QCOMPARE(keys.value("tally").toArray().size(), 11);
    QVERIFY(keys.value("submitted").toBool());
}

// Each call is a Python expression that ranges() pastes into its script as it stands.
void TestVnModule::ranges_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("frames") << "vn.genframes('1-3')" << QStringList{"1", "2", "3"};
    // 1-10x3 gives 1, 4, 7, 10; the 4 that follows is already there and is dropped, and 12 is
    // added. The blanks around the parts do not count.
    QTest::newRow("step, blanks, duplicates")
        << "vn.genframes(' 1-10x3, 4 ,12')" << QStringList{"1", "4", "7", "10", "12"};
    QTest::newRow("backwards") << "vn.genframes('3-1')" << QStringList{"3", "2", "1"};
    // The number is the size of a chunk here, so the last one takes what is left; for
    // genpartitions below it is the number of runs, and 5 frames in 2 runs split 3 and 2, the
    // longer first.
    QTest::newRow("chunks") << "vn.genchunks(2, '1-5')" << QStringList{"1-2", "3-4", "5"};
    QTest::newRow("partitions") << "vn.genpartitions(2, '1-5')" << QStringList{"1-3", "4-5"};
    // The ends come first, then the middle of each gap: 3 between 1 and 5, then 2 between 1 and 3,
    // and 4 between 3 and 5.
    QTest::newRow("binary sort") << "vn.genframes('1-5', binarySort=True)"
                                 << QStringList{"1", "5", "3", "2", "4"};
    // reverse() returns None, so the tuple is there to hand back the list itself after it was
    // reversed in place.
    QTest::newRow("reversed by the caller")
        << "(lambda f: (f.reverse(), f)[1])(vn.genframes('1-3'))" << QStringList{"3", "2", "1"};
    // More runs than frames: the others are empty and not even counted out.
    QTest::newRow("partitions past the frames")
        << "vn.genpartitions(10 ** 12, '1-3')" << QStringList{"1", "2", "3"};
}

void TestVnModule::ranges()
{
    QFETCH(QString, call);
    QFETCH(QStringList, expected);
    const QJsonObject out = runJson(QStringLiteral("print(json.dumps({'items': %1}))").arg(call));
    QCOMPARE(out.value("items").toVariant().toStringList(), expected);
}

// Past a million frames the module refuses a range before it lists a frame, whichever way it is
// cut; at the bound it lists them all.
void TestVnModule::rangesPastTheFrameBound_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("said"); // how many items, or the error
    QTest::newRow("frames at the bound") << "vn.genframes('1-1000000')"
                                         << "1000000 items";
    // Every second number from 1 to 2000000 is exactly 1000000 frames, which is still allowed; in
    // tens that makes 100000 chunks.
    QTest::newRow("chunks at the bound") << "vn.genchunks(10, '1-2000000x2')"
                                         << "100000 items";
    QTest::newRow("one frame past") << "vn.genframes('1-1000001')"
                                    << "the range '1-1000001' has 1000001 frames, more than 1000000";
    QTest::newRow("chunks, mistyped end")
        << "vn.genchunks(10, '1-1000000000')"
        << "the range '1-1000000000' has 1000000000 frames, more than 1000000";
    // From -(10^20 - 1) to 10^20 - 1 there are 2 * 10^20 - 1 frames. That is past what 64 bits
    // hold, so the count in the message must come from wider arithmetic.
    QTest::newRow("partitions of a huge run")
        << "vn.genpartitions(4, '-99999999999999999999-99999999999999999999')"
        << "the range '-99999999999999999999-99999999999999999999' has 199999999999999999999 "
           "frames, more than 1000000";
    // 100001 parts of 10 frames count as 1000010, although only 10 different frames are named: the
    // bound applies before duplicates are dropped. The message quotes only the start of so long a
    // range.
    QTest::newRow("many parts")
        << "vn.genframes('1-10,' * 100001)"
        << "the range '1-10,1-10,1-10,1-10,1-10,1-10,1-10,1-10,1-10,1-10,1-10,1-...' has "
           "1000010 frames, more than 1000000";
}

void TestVnModule::rangesPastTheFrameBound()
{
    QFETCH(QString, call);
    QFETCH(QString, said);
    // Only the length is printed, so a list of a million items is not sent through JSON. arg()
    // replaces %1 and leaves Python's %d alone. An exception other than ValueError ends the
    // script, and 'said' then stays empty.
    const QJsonObject out = runJson(
        QStringLiteral("try:\n"
                       "    said = '%d items' % len(%1)\n"
                       "except ValueError as e:\n"
                       "    said = str(e)\n"
                       "print(json.dumps({'said': said}))")
            .arg(call));
    QCOMPARE(out.value("said").toString(), said);
}

void TestVnModule::users()
{
    const QJsonObject out = runJson(
        QStringLiteral("import os\nusers = vn.getusers()\n"
                       "print(json.dumps({'me': users[os.environ['VN_TEST_USER']]['user'],\n"
                       "    'default': users['']['']}))"));
    // The account running the farm is its administrator; the default entry holds the farm's
    // default rights.
    const QStringList mine = out.value("me").toVariant().toStringList();
    QVERIFY(mine.contains("admin"));
    QVERIFY(mine.contains("lock_host"));
    QVERIFY(mine.contains("retry"));
    const QStringList defaults = out.value("default").toVariant().toStringList();
    QVERIFY(defaults.contains("submit_job"));
    QVERIFY(!defaults.contains("admin"));
}

void TestVnModule::refusals()
{
    // A job of another user, submitted while this account may impersonate.
    const QJsonObject other = runJson(QStringLiteral(
        "print(json.dumps({'id': vn.submit({'name':'o','user':'someoneelse','agenda':['1']})"
        "[0]['id']}))"));
    // The job has to be submitted before the rights are taken away below, and the check on its id
    // keeps the later calls from aiming at job 0.
    const int otherId = other.value("id").toInt();
    QVERIFY(otherId > 0);

    const QString me = util::currentUserName();
    QVERIFY(m_farm->set(QStringLiteral("users.") + me, QStringLiteral("0")));
    // Each call is wrapped in a lambda so that it runs inside the try of attempt(). The
    // one-element tuple after %r keeps a result that is itself a tuple from being taken as several
    // arguments.
    const QJsonObject out = runJson(
        QStringLiteral(
            "def attempt(call):\n"
            "    try:\n        return 'done %r' % (call(),)\n"
            "    except vn.VnError as error:\n        return 'refused: %s' % error\n"
            "print(json.dumps({'submit': attempt(lambda: vn.submit({'name':'x','agenda':['1']})),\n"
            "    'modify': attempt(lambda: vn.modify({'priority': 5}, %1)),\n"
            "    'retry': attempt(lambda: vn.retry([%1])), 'owner': vn.jobinfo(id=%1)[0]['user'],\n"
            "    'hosts': vn.hostinfo([''])}))")
            .arg(otherId));
    // Gives the account its rights back, all 31 low bits set, before any result is checked; a
    // failing check would otherwise leave later tests unable to submit.
    QVERIFY(m_farm->set(QStringLiteral("users.") + me, QString::number(0x7FFFFFFF)));
    QCOMPARE(out.value("submit").toString(),
             QStringLiteral("refused: job submission denied - no authorization."));
    // Only the prefix is compared for modify and retry, so their wording may change; the refusal
    // of a submission is compared in full.
    QVERIFY2(out.value("modify").toString().startsWith("refused: "),
             qPrintable(out.value("modify").toString()));
    QVERIFY2(out.value("retry").toString().startsWith("refused: "),
             qPrintable(out.value("retry").toString()));
    QCOMPARE(out.value("owner").toString(), QStringLiteral("someoneelse"));
    QVERIFY(out.value("hosts").toArray().isEmpty());
}

// A submission the supervisor cannot read whole within its decode budget raises, saying why,
// and leaves no part of the job behind.
void TestVnModule::submissionTooLargeToReadIsRefused()
{
    vn_set_decode_ceiling(2 << 20); // the farm runs in this process; the names take ~8 MiB
    // A name has 190 + 7 = 197 characters, so 10000 of them are 1970000 characters, fewer than the
    // 2 << 20 = 2097152 of the ceiling. What exceeds it is the memory the names take once read,
    // not the length of their text.
    const QJsonObject out = runJson(QStringLiteral(
        "try:\n"
        "    result = 'done %r' % vn.submit({'name': 'too long to read',\n"
        "        'agenda': ['f' * 190 + str(1000000 + i) for i in range(10000)]})\n"
        "except vn.VnError as error:\n"
        "    result = 'refused: %s' % error\n"
        "print(json.dumps({'submit': result}))"));
    // Done before the checks, since the lowered ceiling would otherwise stay in force for the
    // later tests of this process after a failure.
    vn_set_decode_ceiling(0);
    QVERIFY2(out.value("submit").toString().startsWith(
                 "refused: job submission denied - the submission needs more memory to read"),
             qPrintable(out.value("submit").toString()));
    // Held until the method returns, so that the job table cannot change during the walk.
    QReadLocker locker(&m_farm->model().lock());
    for (const auto& entry : m_farm->model().jobs())
        QVERIFY(entry.second.name() != VnString("too long to read"));
}

void TestVnModule::requestsLeaveOtherThreadsRunning()
{
    // A slow supervisor: a request blocks only its own thread.
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.100"), QStringLiteral("1500")));
    // The counting thread starts before the request and stops after it, adding about one every 10
    // ms, so up to some 150 in the 1.5 s delay. If the request kept the interpreter to itself the
    // count would stay near its start; asking for more than 30 leaves room for a slow machine.
    const QJsonObject out =
        runJson(QStringLiteral("import threading, time\n"
                               "count = [0]\nstop = threading.Event()\n"
                               "def tick():\n"
                               "    while not stop.is_set():\n"
                               "        count[0] += 1\n        time.sleep(0.01)\n"
                               "worker = threading.Thread(target=tick)\nworker.start()\n"
                               "vn.jobinfo(id=[1])\nstop.set()\nworker.join()\n"
                               "print(json.dumps({'count': count[0]}))"));
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.100"), QStringLiteral("0")));
    QVERIFY2(out.value("count").toInt() > 30,
             qPrintable(QString::number(out.value("count").toInt())));
}

// A waiter runs on the thread that set it while that thread's request waits, never on
// another thread's; a failing waiter does not end the request; None removes it.
void TestVnModule::waiterRunsWhileItsThreadWaits()
{
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.100"), QStringLiteral("500")));
    // 'waited' is copied before the second thread makes its request, so it holds the first
    // request's calls alone. The job fetched under the failing waiter must equal the first one,
    // which shows that the exception did not cost the answer. Setting a waiter that cannot be
    // called must raise TypeError.
    const QJsonObject out = runJson(QStringLiteral(
        "import threading\n"
        "main = threading.get_ident()\n"
        "calls = {'main': 0, 'other': 0}\n"
        "def wait():\n"
        "    calls['main' if threading.get_ident() == main else 'other'] += 1\n"
        "vn.setwaiter(wait)\n"
        "first = vn.jobinfo(id=[1])\n"
        "waited = calls['main']\n"
        "worker = threading.Thread(target=lambda: vn.jobinfo(id=[1]))\n"
        "worker.start()\nworker.join()\n"
        "def failing():\n    raise ValueError('waiter failed')\n"
        "vn.setwaiter(failing)\n"
        "second = vn.jobinfo(id=[1])\n"
        "vn.setwaiter(None)\n"
        "before = calls['main']\n"
        "vn.jobinfo(id=[1])\n"
        "try:\n    vn.setwaiter(5)\n    refused = False\nexcept TypeError:\n    refused = True\n"
        "print(json.dumps({'waited': waited, 'other': calls['other'],\n"
        "    'after': calls['main'] - before, 'same': first == second, 'refused': refused}))"));
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.100"), QStringLiteral("0")));
    // More than 10 calls in a delay of 500 ms: the waiter runs repeatedly during the wait, not
    // once per request.
    QVERIFY2(out.value("waited").toInt() > 10,
             qPrintable(QString::number(out.value("waited").toInt())));
    QCOMPARE(out.value("other").toInt(), 0);
    QCOMPARE(out.value("after").toInt(), 0);
    QVERIFY(out.value("same").toBool());
    QVERIFY(out.value("refused").toBool());
}

void TestVnModule::slowSubmissionIsWaitedForOrUnconfirmed()
{
    // The farm answers a submission after 1.5 s. A 5 s time-out (steps of 1 s) waits for the
    // answer; a 1 s one gives up, and says that the job may be there rather than that the
    // submission failed, since the farm has it. With the farm listed twice, the submission
    // that got no answer is not sent to the second entry.
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.200"), QStringLiteral("1500")));
    // The clause for VnNoAnswer stands before the one for VnError, which would catch it first if
    // it is a kind of VnError. Should the module lack that name, getattr gives an empty tuple,
    // which catches nothing, and the result reads 'failed' instead of ending the script.
    const QJsonObject out = runJson(QStringLiteral(
        "import os\n"
        "def attempt(ms):\n"
        "    vn.settimeout(ms)\n"
        "    try:\n"
        "        return 'taken %d' % vn.submit({'name':'slow answer','agenda':['1']})[0]['id']\n"
        "    except getattr(vn, 'VnNoAnswer', ()) as error:\n"
        "        return 'unconfirmed: %s' % error\n"
        "    except vn.VnError as error:\n"
        "        return 'failed: %s' % error\n"
        "waited = attempt(5000)\n"
        "os.environ['VN_SUPERVISOR'] = '127.0.0.1 127.0.0.1'\n"
        "vn.setsupervisor('')\n"
        "print(json.dumps({'waited': waited, 'gave up': attempt(1000)}))"));
    QVERIFY(m_farm->set(QStringLiteral("delay_ms.200"), QStringLiteral("0")));
    QVERIFY2(out.value("waited").toString().startsWith("taken "),
             qPrintable(out.value("waited").toString()));
    QCOMPARE(out.value("gave up").toString(),
             QStringLiteral("unconfirmed: the supervisor did not answer; it may have carried out "
                            "the request, so look before sending it again."));
    // Both are on the farm, each once.
    QReadLocker locker(&m_farm->model().lock());
    int named = 0;
    for (const auto& entry : m_farm->model().jobs())
        named += entry.second.name() == VnString("slow answer");
    // One job from the attempt that was answered and one from the attempt that gave up; sending
    // the latter again to the second entry would make 3.
    QCOMPARE(named, 2);
}

void TestVnModule::serviceSwitches()
{
    QTemporaryDir services;
    // Must be set before runJson, as the child gets a copy of the environment when it starts. It
    // is unset again before the checks because the directory is removed when this method returns.
    qputenv("VORN_SERVICE_DIR", QFile::encodeName(services.path()));
    const QJsonObject out = runJson(
        QStringLiteral("import os, vnUtils\n"
                       "results = [vnUtils.serviceAutostart('supervisor', True),\n"
                       "           vnUtils.startupItemAutostart('worker', True),\n"
                       "           vnUtils.serviceAutostart('supervisor', False)]\n"
                       "try:\n    vnUtils.serviceAutostart('../escape', True)\n    escaped = True\n"
                       "except ValueError:\n    escaped = False\n"
                       "print(json.dumps({'results': results, 'escaped': escaped,\n"
                       "    'files': sorted(os.listdir(os.environ['VORN_SERVICE_DIR']))}))"));
    qunsetenv("VORN_SERVICE_DIR");
    // Switching off answers True as well, so the result tells that the call was carried out, not
    // which state was set.
    QCOMPARE(out.value("results").toVariant().toList(), QVariantList({true, true, true}));
    QVERIFY(!out.value("escaped").toBool());
    // The supervisor was switched on and off again and has no item left, while the worker keeps
    // its own. The refused name left no file here.
    QCOMPARE(out.value("files").toVariant().toStringList(),
             QStringList({"vnutils.journal", "vornworker.startup-item"}));
    QFile journal(services.filePath("vnutils.journal"));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // One line per accepted call, in the order of the calls; the refused one is not recorded.
    QCOMPARE(QString::fromUtf8(journal.readAll()),
             QStringLiteral("serviceAutostart supervisor True\nstartupItemAutostart worker True\n"
                            "serviceAutostart supervisor False\n"));
}

QTEST_GUILESS_MAIN(TestVnModule)
#include "tst_vnmodule.moc"
