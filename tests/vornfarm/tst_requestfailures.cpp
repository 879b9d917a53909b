// How each request function of the client library fails: the stand-in supervisor is switched to
// drop the connection, send no content, announce the wrong content type or answer with an
// error or refusal tag; each case checks the result and the exact lines on standard error and
// in the library log.
#include "ClientFixture.h"

#include "VnAccess.h"
#include "VnBumpCommand.h"
#include "VnConfig.h"
#include "VnDuty.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnHostname.h"
#include "VnLog.h"
#include "VnModifyCommand.h"
#include "VnOrder.h"
#include "VnQuery.h"
#include "VnStringList.h"

#include <functional>

using namespace farmtest;

namespace {

// Ties a library call to the number that selects it on the farm, so that one table can drive both
// the healthy run and every failure row.
struct RequestFunction
{
    // Becomes the suffix of a farm switch in failures(): 101 with "fault" gives "fault.101", which
    // is aimed at the "hosts" request alone.
    int tag;
    // Builds its own arguments and result list on every run, so nothing filled in by one case
    // carries over to the next. Returns the library function's own result.
    std::function<bool()> call;
};

// Shared by lock, reboot and shutdown, which pick their workers through a filter in the order
// instead of a list of names.
VnOrder orderForWorker(const char* name)
{
    VnOrder order;
    order.filterList().append(new VnFilter("name", name));
    return order;
}

// One call of each request function, with arguments that succeed against a healthy farm
// without changing it for the next case.
const QMap<QString, RequestFunction>& requestFunctions()
{
    // Built on the first call and then shared by the loops and lookups. QMap iterates in key
    // order, so the loops run from "access" to "shutdown", not in the order written here.
    static const QMap<QString, RequestFunction> functions{
        {"jobs",
         {100,
          [] {
              VnQuery q;
              VnJobList l;
              return vn_request_jobs(q, l);
          }}},
        {"hosts",
         {101,
          [] {
              VnQuery q;
              VnHostList l;
              return vn_request_hosts(q, l);
          }}},
        {"history",
         {103,
          [] {
              VnQuery q;
              VnHistoryList l;
              return vn_request_history(q, l);
          }}},
        {"logs",
         {104,
          [] {
              // Job 1 is the one submitted in initTestCase(), so this request names a job the farm
              // knows.
              VnCommand c = commandOn({1});
              VnLogList l;
              return vn_request_stdout_logs(c, l);
          }}},
        {"config",
         {111,
          [] {
              VnConfig c;
              return vn_request_supervisor_config(c);
          }}},
        {"duties",
         {112,
          [] {
              VnDutyList l;
              return vn_request_duties(l);
          }}},
        {"admin",
         {117,
          [] {
              return vn_is_admin_user(vn_user_name());
          }}},
        {"modify",
         {211,
          [] {
              VnModifyCommand m;
              // Uses the job from initTestCase(). The field is passed by name only and no value is
              // set here.
              m.jobIdList().append(new VnJobId(1));
              m.fieldList().append(new VnField("notes"));
              VnJobIdList ids;
              return vn_modify_jobs(m, ids);
          }}},
        {"kill",
         {207,
          [] {
              // The only job submitted here has the id 1, so 999 leaves it alone. healthyFarm()
              // still expects success, so naming an unknown job does not count as a failed
              // request.
              VnCommand c = commandOn({999});
              VnJobIdList ids;
              return vn_kill_jobs(c, ids);
          }}},
        {"bump",
         {223,
          [] {
              // Goes through the general entry point with a command code, where "kill" uses a
              // function of its own.
              VnCommand c = commandOn({999});
              VnJobIdList ids;
              return vn_execute_command_code(VnCommandBumpUp, c, ids);
          }}},
        {"ban",
         {1001,
          [] {
              VnStringList l;
              l.add("nosuchworker");
              return vn_ban_hosts(l);
          }}},
        {"access",
         {1008,
          [] {
              VnAccessList l;
              return vn_request_access_list(l);
          }}},
        {"password",
         {1011,
          [] {
              // The domain and password repeat what initTestCase() stores on the farm; change both
              // places together.
              return vn_set_windows_password("", "testdomain", "s3cret");
          }}},
        {"lock",
         {1026,
          [] {
              VnOrder o = orderForWorker("nosuchworker");
              VnHostnameList l;
              return vn_lock_workers(o, l);
          }}},
        {"reboot",
         {1030,
          [] {
              VnOrder o = orderForWorker("nosuchworker");
              VnHostnameList l;
              return vn_reboot_workers(o, l);
          }}},
        {"shutdown",
         {1031,
          [] {
              VnOrder o = orderForWorker("nosuchworker");
              VnHostnameList l;
              return vn_shutdown_workers(o, l);
          }}},
        {"ping",
         {400,
          [] {
              VnString t;
              return vn_ping_supervisor(t);
          }}},
    };
    return functions;
}

// Compared with the whole of standard error, hence the closing newline. kReceiveFailed has none
// because it is compared with a single entry of the log's error list.
const QByteArray kContactLost = "ERROR: unable to contact supervisor.\n";
const QByteArray kBlank = "ERROR: data returned blank\n";
const QByteArray kReceiveFailed = "ERROR: unable to receive from 127.0.0.1 - blank message.";

} // namespace

// One farm serves all cases, so a switch set by one case stays in force until it is cleared. Each
// case that sets one therefore also sets it back to an empty string.
class TestRequestFailures : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;

private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. The farm must be
    // running before the client is attached and before a job can be submitted to its port.
    void initTestCase()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("password." + me() + ":testdomain", "s3cret"));
        m_client.attach(*m_farm);
        // The id is checked because the "logs" and "modify" entries have job 1 written into them.
        QCOMPARE(submit(quint16(m_farm->ports().supervisor), {newJob("one")}), QList<int>{1});
    }

    // The client lets go of the farm before the farm is destroyed.
    void cleanupTestCase()
    {
        m_client.detach();
        m_farm.reset();
    }

    // Every function succeeds against the healthy farm, on both reply versions.
    void healthyFarm()
    {
        // Both versions are tried because the form of some replies depends on them: the mismatch
        // rows below expect different results for modify, kill, bump and lock at 530 and 529.
        for (const char* version : {"530", "529"}) {
            QVERIFY(m_farm->set("reply_version", version));
            for (auto it = requestFunctions().begin(); it != requestFunctions().end(); ++it) {
                // Starts as false, so the check passes only if the call itself reports success.
                bool ok = false;
                const Output output = outputOf([&] { ok = it->call(); });
                QVERIFY2(ok, qPrintable(it.key()));
                // Success must also be silent, both on standard error and among the log's error
                // lines.
                QCOMPARE(output.errors, QByteArray());
                QCOMPARE(output.logErrors(), QList<QByteArray>());
            }
        }
        QVERIFY(m_farm->set("reply_version", ""));
    }

    // Each row names a function, a reply version and one switch with its value, followed by the
    // three expected outcomes. failures() runs once per row.
    void failures_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("switchKey"); // "fault" or "reply_tag"
        QTest::addColumn<QString>("switchValue");
        // Not every disturbance is a failure: ping, for example, is expected to succeed on blank
        // or mismatched content.
        QTest::addColumn<bool>("ok");
        // Rows must stream a real QByteArray here. Qt Test stores a bare string literal as a
        // QString, which would not match the column's type.
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QByteArray>("logError");

        // The connection closes without a reply: the exchange fails.
        const QStringList contacting{"jobs", "config", "duties", "admin", "ban", "access"};
        // Every function must fail and log the same line, but only those in "contacting" also
        // print to standard error. So "jobs closed" expects kContactLost there, while "hosts
        // closed" expects nothing.
        for (auto it = requestFunctions().begin(); it != requestFunctions().end(); ++it) {
            QTest::addRow("%s closed", qPrintable(it.key()))
                << it.key() << "530"
                << "fault"
                << "close" << false << (contacting.contains(it.key()) ? kContactLost : QByteArray())
                << kReceiveFailed;
        }

        // No content where content belongs.
        for (const char* function :
             {"jobs", "hosts", "history", "logs", "config", "duties", "admin", "access"})
            QTest::addRow("%s blank", function) << function << "530"
                                                << "fault"
                                                << "blank" << false << kBlank << QByteArray();
        // These three are run at both versions because their ids arrive in a different form at
        // 529; missing content must give the same message either way.
        for (const char* function : {"modify", "kill", "bump"}) {
            QTest::addRow("%s blank", function) << function << "530"
                                                << "fault"
                                                << "blank" << false << kBlank << QByteArray();
            QTest::addRow("%s blank at 529", function)
                << function << "529"
                << "fault"
                << "blank" << false << kBlank << QByteArray();
        }
        // Unlike the functions above, these fail on missing content without printing or logging
        // anything.
        for (const char* function : {"lock", "reboot", "shutdown"}) {
            QTest::addRow("%s blank", function) << function << "530"
                                                << "fault"
                                                << "blank" << false << QByteArray() << QByteArray();
            QTest::addRow("%s blank at 529", function)
                << function << "529"
                << "fault"
                << "blank" << false << QByteArray() << QByteArray();
        }
        // Ping gets through without content, so a blank reply still counts as an answer.
        QTest::newRow("ping blank") << "ping"
                                    << "530"
                                    << "fault"
                                    << "blank" << true << QByteArray() << QByteArray();

        // A content type that is not the content's class.
        const QList<QPair<const char*, QByteArray>> mismatches{
            {"jobs", "ERROR: list object returned invalid. - 1005\n"},
            {"hosts", "ERROR: list object returned invalid. - 1012\n"},
            {"history", "ERROR: list object returned invalid. - 1035\n"},
            {"logs", "ERROR: list object returned invalid. - 1037\n"},
            {"config", "ERROR: config object returned invalid. - 1050\n"},
            {"duties", "ERROR: list object returned invalid. - 1045\n"},
            {"admin", "ERROR: list object returned invalid. - 1055\n"},
            {"access", "ERROR: list object returned invalid. - 1096\n"},
            {"modify", "ERROR: report object returned invalid. - 1188\n"},
            {"kill", "ERROR: report object returned invalid. - 1188\n"},
            {"bump", "ERROR: report object returned invalid. - 1188\n"},
            {"lock", "ERROR: result object returned invalid. - 1188\n"},
            {"reboot", "ERROR: result object returned invalid. - 1188\n"},
            {"shutdown", "ERROR: result object returned invalid. - 1188\n"},
        };
        // The three commands share one message and the three worker orders another. Both end in
        // 1188, so only "report" or "result" tells them apart.
        for (const auto& mismatch : mismatches)
            QTest::addRow("%s mismatch", mismatch.first)
                << mismatch.first << "530"
                << "fault"
                << "mismatch" << false << mismatch.second << QByteArray();
        // Older peers: a command's ids are read only from an id list, the workers from a host list.
        for (const char* function : {"modify", "kill", "bump"})
            QTest::addRow("%s mismatch at 529", function)
                << function << "529"
                << "fault"
                << "mismatch" << true << QByteArray() << QByteArray();
        // The same fault gives another message than at 530: "list object" with 1064 in place of
        // "result object" with 1188.
        QTest::newRow("lock mismatch at 529")
            << "lock"
            << "529"
            << "fault"
            << "mismatch" << false << QByteArray("ERROR: list object returned invalid. - 1064\n")
            << QByteArray();
        // As with blank content, ping does not depend on what the reply carries; only the reply
        // tags further down make it fail.
        QTest::newRow("ping mismatch") << "ping"
                                       << "530"
                                       << "fault"
                                       << "mismatch" << true << QByteArray() << QByteArray();

        // The peer's error answer, without content.
        for (const char* function :
             {"jobs", "config", "duties", "lock", "reboot", "shutdown", "ping"})
            QTest::addRow("%s error tag", function) << function << "530"
                                                    << "reply_tag"
                                                    << "4" << false << QByteArray() << QByteArray();
        // These report the missing content as blank, where the group above fails silently on the
        // same tag.
        for (const char* function :
             {"hosts", "history", "logs", "access", "admin", "modify", "kill", "bump"})
            QTest::addRow("%s error tag", function) << function << "530"
                                                    << "reply_tag"
                                                    << "4" << false << kBlank << QByteArray();
        // For these two the error tag still yields true. Of the tags tried here, only 3 in the
        // refusal rows below turns their result to false.
        for (const char* function : {"ban", "password"})
            QTest::addRow("%s error tag", function) << function << "530"
                                                    << "reply_tag"
                                                    << "4" << true << QByteArray() << QByteArray();

        // Refusals.
        for (const char* function : {"ban", "password", "ping"})
            QTest::addRow("%s refused", function) << function << "530"
                                                  << "reply_tag"
                                                  << "3" << false << QByteArray() << QByteArray();
    }

    void failures()
    {
        QFETCH(QString, function);
        QFETCH(QString, version);
        QFETCH(QString, switchKey);
        QFETCH(QString, switchValue);
        QFETCH(bool, ok);
        QFETCH(QByteArray, errors);
        QFETCH(QByteArray, logError);

        // On a const map operator[] inserts nothing: a name missing from the table yields a
        // default entry whose empty call would throw. Row names must therefore match the table's
        // keys exactly.
        const RequestFunction& request = requestFunctions()[function];
        const QString key = switchKey + "." + QString::number(request.tag);
        QVERIFY(m_farm->set("reply_version", version));
        QVERIFY(m_farm->set(key, switchValue));
        // Starts as the opposite of what is expected, so the comparison cannot pass unless the
        // call has assigned it.
        bool result = !ok;
        const Output output = outputOf([&] { result = request.call(); });
        // Both switches are cleared before the comparisons, because QCOMPARE leaves the function
        // at the first mismatch and the switch would then spoil later rows.
        QVERIFY(m_farm->set(key, ""));
        QVERIFY(m_farm->set("reply_version", ""));

        QCOMPARE(result, ok);
        QCOMPARE(output.errors, errors);
        // An empty expectation means no error line at all; otherwise the log must hold exactly
        // that one line.
        QCOMPARE(output.logErrors(),
                 logError.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{logError});
    }

    // Codes outside the command table are never sent (the farm would answer with an error
    // record, which the reply check would report).
    void unknownCommand()
    {
        // The job exists, which leaves the action code as the reason for the refusal.
        VnCommand command = commandOn({1});
        command.setAction(212);
        VnResult result;
        bool ok = true;
        const Output output = outputOf([&] { ok = vn_execute_command(command, result); });
        QVERIFY(!ok);
        QCOMPARE(output.errors, QByteArray());
        // An unknown command is reported in the log only, whereas an unknown log type, tested
        // next, goes to standard error.
        QCOMPARE(output.logErrors(), QList<QByteArray>{"ERROR: unknown command: 212"});
    }

    // Paging adds "pos" and "len" filters to the caller's command, so an empty filter list
    // afterwards shows that the type was refused before any of that began.
    void unknownLogType()
    {
        VnCommand command = commandOn({1});
        VnLogList logs;
        bool ok = true;
        const Output output = outputOf([&] { ok = vn_request_logs(command, logs, 3); });
        QVERIFY(!ok);
        QCOMPARE(output.errors, QByteArray("ERROR: unknown logtype: 3\n"));
        QCOMPARE(command.filterList().count(), 0); // nothing was prepared or sent
    }
};

// The class is declared in a .cpp file, so its moc code has to be included below; without it the
// meta-object would be undefined when linking.
QTEST_MAIN(TestRequestFailures)
#include "tst_requestfailures.moc"
