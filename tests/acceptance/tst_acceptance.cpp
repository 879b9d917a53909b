// The program as its users use it: the real program against the stand-in farm, driven on its own
// X server by real input events (xdotool), one test function per step, in order, on one run of
// the program (the layout step restarts it). Every step checks what the farm itself reports,
// not only the screen, and leaves a screenshot in build/tests/acceptance/<run>/.
//
// The test runs inside the farm's network sandbox: there the fixed ports of the live feed are
// free, and two runs on one machine never meet. Every other port is a free one.
#include "ProgramSession.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

using namespace acceptance;

namespace {

const QString kJobName = QStringLiteral("acceptance-shot-010");
const QString kLayoutName = QStringLiteral("acceptance-layout");
constexpr int kJobFrames = 12;

} // namespace

class TestAcceptance : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    int m_jobId = 0;

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        // A job of our own, running on two workers when the program starts.
        m_jobId = m_farm
                      .ask(QStringLiteral("result = vn.submit({'name': '%1', 'prototype': "
                                          "'cmdline', 'cpus': 2, 'priority': 90, 'agenda': "
                                          "vn.genframes('1-%2')})[0]['id']")
                               .arg(kJobName)
                               .arg(kJobFrames))
                      .toInt();
        QVERIFY(m_jobId > 0);
        QVERIFY(farmJobReaches(m_jobId, {"running"}));
        QVERIFY2(startProgram(), "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase() { tearDown(); }

    // Picking a job shows its frames, its log and its properties, as the farm has them.
    void pickJobShowsFramesLogAndProperties()
    {
        QVERIFY(pickRow(kJobDock, "ID", QString::number(m_jobId)));
        const QJsonObject tree =
            m_probe->waitFor(query("tree", {{"in", kJobDock}}), [&](const QJsonObject& answer) {
                return answer.value("selected").toArray().contains(QString::number(m_jobId));
            });
        QVERIFY2(tree.value("selected").toArray().contains(QString::number(m_jobId)),
                 qPrintable(compact(tree.value("selected"))));

        // Frames: one row per agenda item of the farm.
        const QJsonArray agenda =
            m_farm
                .ask(QStringLiteral("result = [w['name'] for w in vn.jobinfo(id=%1, "
                                    "agenda=True)[0].agenda()]")
                         .arg(m_jobId))
                .toArray();
        QCOMPARE(agenda.size(), kJobFrames);
        QVERIFY(dockShown("framesDock"));
        const QJsonObject frames = m_probe->waitFor(
            query("widget", {{"name", "framesTree"}}), [&](const QJsonObject& answer) {
                return answer.value("rows").toInt() == agenda.size();
            });
        QCOMPARE(frames.value("rows").toInt(), agenda.size());
        for (const QJsonValue& name : agenda) {
            QVERIFY2(found(m_probe->ask(
                         query("row", {{"in", "framesDock"}, {"column", "Name"}, {"text", name}}))),
                     qPrintable(name.toString()));
        }

        // Properties: the Job Properties text shows the job as the farm has it.
        const QJsonObject job = m_farm.job(m_jobId);
        QStringList expected;
        for (const auto& [label, key] : {std::pair{"Job ID", "id"},
                                         {"Status", "status"},
                                         {"Name", "name"},
                                         {"Priority", "priority"},
                                         {"User", "user"},
                                         {"Prototype", "prototype"}})
            expected << QStringLiteral("%1: %2").arg(label, job.value(key).toVariant().toString());
        QVERIFY(showTab("Job Properties"));
        const auto showsJob = [&](const QJsonObject& answer) {
            const QStringList lines = answer.value("text").toString().split('\n');
            return answer.value("visible").toBool() &&
                   std::all_of(expected.begin(), expected.end(),
                               [&](const QString& line) { return lines.contains(line); });
        };
        const QJsonObject properties =
            m_probe->waitFor(query("widget", {{"name", "jobPropertiesText"}}), showsJob);
        QVERIFY2(showsJob(properties),
                 qPrintable(expected.join('\n') + "\n--\n" + properties.value("text").toString()));
        snap("properties");

        // Properties: the job's details, each value as the farm has it (times aside, which
        // the pane shows as dates).
        QVERIFY(showTab("Job Internals"));
        QVERIFY(showTab("Job Details"));
        const QJsonObject details = m_probe->waitFor(
            query("widget", {{"name", "jobInternalDetailsText"}}), [](const QJsonObject& answer) {
                return answer.value("visible").toBool() &&
                       !answer.value("text").toString().isEmpty();
            });
        const QStringList times{"lastupdate", "timesubmit", "timestart", "timecomplete", "eta"};
        int compared = 0;
        for (const QString& line : details.value("text").toString().split('\n')) {
            const QString key = line.section('\t', 0, 0);
            const QJsonValue value = job.value(key);
            if (times.contains(key) || !(value.isString() || value.isDouble()))
                continue;
            QCOMPARE(line.section('\t', 1), value.toVariant().toString());
            ++compared;
        }
        QVERIFY2(compared >= 10, qPrintable(details.value("text").toString()));
        QCOMPARE(job.value("pgrp").toInt(), m_jobId);
        snap("details");

        // The log, in the Stdout Log tab: every line the farm wrote for the job's first
        // instance (its log folder: job/<thousands>/<id>/<id>_<instance>.out).
        QFile output(m_farm.state.filePath(
            QStringLiteral("logs/job/%1/%2/%2_0.out").arg(m_jobId - m_jobId % 1000).arg(m_jobId)));
        QVERIFY2(output.open(QIODevice::ReadOnly), qPrintable(output.fileName()));
        const QStringList written =
            QString::fromUtf8(output.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!written.isEmpty());
        QVERIFY(showTab("Stdout Log"));
        const auto showsAll = [&written](const QJsonObject& answer) {
            const QString text = answer.value("text").toString();
            return answer.value("visible").toBool() &&
                   std::all_of(written.begin(), written.end(),
                               [&text](const QString& line) { return text.contains(line); });
        };
        const QJsonObject log =
            m_probe->waitFor(query("widget", {{"name", "stdoutBookmarkText"}}), showsAll);
        QVERIFY2(showsAll(log), qPrintable(compact(log) + "\n" + written.join('\n')));
    }

    // Grouping by user, then status: one group per user of the farm's jobs, and under each the
    // statuses of that user's jobs with exactly those jobs.
    void groupByUserThenStatus()
    {
        const QStringList wanted{"User", "Status"};
        for (const QString& level : wanted) {
            const int before = jobTree().value("levels").toArray().size();
            const QJsonObject add =
                m_probe->ask(query("widget", {{"in", kJobDock}, {"name", "addLevelButton"}}));
            QVERIFY2(add.value("visible").toBool(), qPrintable(compact(add)));
            QVERIFY(Input::click(add));
            QVERIFY(waitUntil(
                [&] { return jobTree().value("levels").toArray().size() == before + 1; }));
            // The new level's chooser is the last of the level row.
            const QJsonArray choosers =
                m_probe
                    ->ask(query("widgets",
                                {{"in", kJobDock}, {"class", "ui::widget::RemovableComboBox"}}))
                    .value("widgets")
                    .toArray();
            QCOMPARE(choosers.size(), before + 1);
            const QJsonObject chooser = choosers.last().toObject();
            QVERIFY(Input::click(chooser));
            QVERIFY(pickMenuEntry(level));
        }
        const QJsonObject tree = m_probe->waitFor(
            query("tree", {{"in", kJobDock}, {"depth", 3}}), [&](const QJsonObject& answer) {
                return answer.value("levels").toArray() == QJsonArray::fromStringList(wanted);
            });
        QCOMPARE(tree.value("levels").toArray(), QJsonArray::fromStringList(wanted));

        // The farm's jobs by user and status.
        const QJsonObject byUser =
            m_farm
                .ask("result = {}\n"
                     "for job in " +
                     kAllJobs +
                     ":\n"
                     "    result.setdefault(job['user'].lower(), {}).setdefault("
                     "job['status'].lower(), []).append(str(job['id']))")
                .toObject();
        QVERIFY2(byUser.size() >= 2, qPrintable(compact(byUser)));
        QMap<QString, QJsonObject> groups;
        for (const QJsonValue& row : tree.value("rows").toArray())
            groups.insert(groupKey(row.toObject().value("text").toString()), row.toObject());
        const QStringList users = byUser.keys();
        QCOMPARE(QSet<QString>(groups.keyBegin(), groups.keyEnd()),
                 QSet<QString>(users.begin(), users.end()));
        for (auto user = byUser.begin(); user != byUser.end(); ++user) {
            QSet<QString> shownStatuses;
            for (const QJsonValue& status : groups.value(user.key()).value("rows").toArray()) {
                const QJsonObject statusGroup = status.toObject();
                const QString key = groupKey(statusGroup.value("text").toString());
                shownStatuses.insert(key);
                QStringList shown = itemRows(statusGroup.value("rows").toArray(), 0);
                QStringList expected;
                for (const QJsonValue& id : user.value().toObject().value(key).toArray())
                    expected.append(id.toString());
                shown.sort();
                expected.sort();
                QCOMPARE(shown, expected);
            }
            const QStringList statuses = user.value().toObject().keys();
            QCOMPARE(shownStatuses, QSet<QString>(statuses.begin(), statuses.end()));
        }
    }

    // Typing in the search field keeps the jobs whose text matches, and nothing else.
    void typeAFilter()
    {
        const QJsonObject search =
            m_probe->ask(query("widget", {{"in", kJobDock}, {"name", "searchText"}}));
        QVERIFY2(search.value("visible").toBool(), qPrintable(compact(search)));
        QVERIFY(Input::click(search));
        QVERIFY(m_probe
                    ->waitFor(query("focus"),
                              [](const QJsonObject& answer) {
                                  return answer.value("name").toString() == "searchText";
                              })
                    .value("name") == "searchText");
        QVERIFY(Input::type(kJobName));
        const QJsonObject typed = m_probe->waitFor(
            query("widget", {{"in", kJobDock}, {"name", "searchText"}}),
            [](const QJsonObject& answer) { return answer.value("text").toString() == kJobName; });
        QCOMPARE(typed.value("text").toString(), kJobName);

        const QJsonArray matching =
            m_farm
                .ask(QStringLiteral("result = [str(j['id']) for j in %1 if '%2' in j['name']]")
                         .arg(kAllJobs, kJobName))
                .toArray();
        QCOMPARE(matching, (QJsonArray{QString::number(m_jobId)}));
        const QJsonObject tree = m_probe->waitFor(
            query("tree", {{"in", kJobDock}, {"depth", 3}}),
            [](const QJsonObject& answer) { return answer.value("items").toInt() == 1; });
        QCOMPARE(itemRows(tree.value("rows").toArray(), 2), QStringList{QString::number(m_jobId)});
    }

    // Kill from the job's context menu, confirmed: the farm reports the job killed, and so does
    // the list.
    void killJobFromItsMenu()
    {
        QVERIFY(openRowMenu(kJobDock, "ID", QString::number(m_jobId)));
        snap("menu");
        QVERIFY(pickMenuEntry("Kill Job"));
        const QJsonObject box = waitForModal("Kill Job job");
        QVERIFY2(box.value("text").toString().contains(QString::number(m_jobId)),
                 qPrintable(compact(box)));
        snap("confirm");
        QVERIFY(Input::click(control(box, "Yes")));
        QVERIFY(farmJobReaches(m_jobId, {"killed"}));
        QVERIFY(waitUntil([&] { return shownStatusOf(m_jobId) == "killed"; }));
    }

    // Retry from the same menu: the farm queues the killed frames again.
    void retryJobFromItsMenu()
    {
        QVERIFY(openRowMenu(kJobDock, "ID", QString::number(m_jobId)));
        QVERIFY(pickMenuEntry("Retry Job"));
        const QJsonObject box = waitForModal("Retry Job job");
        QVERIFY2(box.value("text").toString().contains(QString::number(m_jobId)),
                 qPrintable(compact(box)));
        QVERIFY(Input::click(control(box, "Yes")));
        QVERIFY(farmJobReaches(m_jobId, {"pending", "running"}));
        const QJsonArray frames =
            m_farm
                .ask(QStringLiteral("result = sorted(set(w['status'] for w in "
                                    "vn.jobinfo(id=%1, agenda=True)[0].agenda()))")
                         .arg(m_jobId))
                .toArray();
        QVERIFY2(!frames.contains("killed"), qPrintable(compact(frames)));
        // The list moves the job to the group of its new status, and its row says so.
        const QString farmStatus = m_farm.job(m_jobId).value("status").toString();
        QVERIFY(waitUntil([&] { return shownStatusOf(m_jobId) == farmStatus; }));
        const QJsonObject row = m_probe->ask(
            query("row", {{"in", kJobDock}, {"column", "ID"}, {"text", QString::number(m_jobId)}}));
        QCOMPARE(row.value("cells").toObject().value("Status").toString(), farmStatus);
    }

    // A partial lock from the worker list's menu: the farm takes slots away from the worker.
    void lockAWorkerPartially()
    {
        QVERIFY(pickPanel("Workers"));
        QVERIFY(waitForDock(kWorkerDock, true));
        // An unlocked worker of those the list shows, as the farm has it, with its slots
        // ("host.processors=used/usable").
        const QJsonObject workers =
            m_probe->waitFor(query("tree", {{"in", kWorkerDock}}), [](const QJsonObject& answer) {
                return answer.value("items").toInt() > 0;
            });
        const QStringList names = itemRows(workers.value("rows").toArray(), 0);
        const QString slotsOf = QStringLiteral("def usable(host):\n"
                                               "    for item in host['resources'].split(','):\n"
                                               "        if item.startswith('host.processors='):\n"
                                               "            return int(item.split('/')[1])\n");
        const QJsonObject worker =
            m_farm
                .ask(slotsOf +
                     QStringLiteral("hosts = [h for h in vn.hostinfo(%1) if h['state'] == "
                                    "'active' and not h['locks'] and usable(h) > 1]\n"
                                    "result = {'name': hosts[0]['name'], "
                                    "'usable': usable(hosts[0])}")
                         .arg(compact(QJsonArray::fromStringList(names))))
                .toObject();
        const QString name = worker.value("name").toString();
        QVERIFY2(!name.isEmpty(), qPrintable(compact(worker)));

        QVERIFY(openRowMenu(kWorkerDock, "Name", name));
        QVERIFY(pickMenuEntry("Partially lock"));
        const QJsonObject dialog = waitForModal("Partial Lock Worker(s)");
        QVERIFY2(found(dialog), qPrintable(compact(dialog)));
        const QJsonObject slotCount = control(dialog, QString(), "QSpinBox");
        QVERIFY(Input::click(slotCount));
        QVERIFY(Input::key("ctrl+a"));
        QVERIFY(Input::type("1"));
        QCOMPARE(m_probe
                     ->waitFor(query("widget", {{"name", "lockSlotsSpin"}}),
                               [](const QJsonObject& answer) {
                                   return answer.value("value").toInt() == 1;
                               })
                     .value("value")
                     .toInt(),
                 1);
        snap("lock");
        QVERIFY(Input::click(control(dialog, "OK")));
        // One slot of the worker is locked: the farm has the order and one usable slot less.
        const QString lockQuery =
            slotsOf + QStringLiteral("host = vn.hostinfo('%1')[0]\n"
                                     "result = {'locks': host['locks'], 'usable': usable(host)}")
                          .arg(name);
        QJsonObject locked;
        QVERIFY(waitUntil([&] {
            locked = m_farm.ask(lockQuery).toObject();
            return !locked.value("locks").toString().isEmpty();
        }));
        QCOMPARE(locked.value("locks").toString().count("=1"), 1);
        QCOMPARE(locked.value("usable").toInt(), worker.value("usable").toInt() - 1);
    }

    // Losing the feed shows the banner; when it comes back the lists are fetched again, with
    // what changed in between.
    void lostFeedShowsTheBannerAndReloads()
    {
        m_relay->close();
        const QJsonObject down = m_probe->waitFor(query("window"), [](const QJsonObject& answer) {
            return answer.value("banner").toString() == "Disconnected from supervisor proxy";
        });
        QCOMPARE(down.value("banner").toString(),
                 QStringLiteral("Disconnected from supervisor proxy"));
        snap("banner");
        // A job arrives while the feed is away; it matches the filter typed before.
        const int lateJob =
            m_farm
                .ask(QStringLiteral("result = vn.submit({'name': '%1-late', 'prototype': "
                                    "'cmdline', 'agenda': vn.genframes('1-2')})[0]['id']")
                         .arg(kJobName))
                .toInt();
        QVERIFY(lateJob > m_jobId);
        QVERIFY(m_relay->open());
        const QJsonObject up = m_probe->waitFor(query("window"), [](const QJsonObject& answer) {
            return answer.value("banner").toString().isEmpty();
        });
        QVERIFY2(up.value("banner").toString().isEmpty(), qPrintable(compact(up)));
        QVERIFY(waitUntil([&] {
            QStringList items = itemRows(jobTree(3).value("rows").toArray(), 2);
            items.sort();
            return items == QStringList{QString::number(m_jobId), QString::number(lateJob)};
        }));
    }

    // A saved layout outlives the program: after a restart it is listed and puts the docks back
    // as they were saved.
    void savedLayoutIsRestoredAfterRestart()
    {
        const QString closing = QStringLiteral("jobPropertiesDock");
        QVERIFY(showTab("Job Properties"));
        QVERIFY(waitForDock(closing, true));
        const QJsonObject close =
            m_probe->ask(query("widget", {{"in", closing}, {"name", "qt_dockwidget_closebutton"}}));
        QVERIFY2(close.value("visible").toBool(), qPrintable(compact(close)));
        QVERIFY(Input::click(close));
        QVERIFY(waitForDock(closing, false));

        QVERIFY(pickLayout("Save Layout"));
        QVERIFY2(found(waitForModal("Layout Name")), "no box asks for the layout's name");
        QVERIFY(Input::type(kLayoutName));
        snap("name");
        QVERIFY(Input::key("Return"));
        QVERIFY(waitUntil([&] { return !found(m_probe->ask(query("modal"))); }));
        // Stored where the program keeps the user's layouts; the box closes before the
        // program writes it.
        QStringList stored;
        waitUntil([&] {
            for (QDirIterator it(m_home.path(), QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext();) {
                const QString path = it.next();
                if (QFileInfo(path).completeBaseName() == kLayoutName)
                    stored.append(path);
            }
            return !stored.isEmpty();
        });
        QVERIFY2(!stored.isEmpty(), "the layout was not stored");

        QVERIFY(quitProgram());
        QVERIFY2(startProgram(), "the program did not come back with every job of the farm");
        QVERIFY(!dockShown(closing));

        // A built-in layout brings the dock back; the saved layout closes it again.
        QVERIFY(pickLayout("Artist"));
        QVERIFY(waitForDock(closing, true));
        snap("built-in");
        QVERIFY(pickLayout(kLayoutName));
        QVERIFY(waitForDock(closing, false));
    }

    // The window at its own size and at 1024 x 768, each left as a screenshot.
    void windowAtBothSizes()
    {
        snap("default-size");
        const QJsonObject before = m_probe->ask(query("window"));
        QVERIFY(resizeWindow(1024, 768));
        snap("1024x768");
        QVERIFY(resizeWindow(before.value("w").toInt(), before.value("h").toInt()));
    }

    // With the farm stopped, picking a job leaves the window answering, and the details pane
    // says that the farm did not answer; once the farm is back, the job's details fill it.
    void stoppedFarmNeverHoldsTheWindow()
    {
        QVERIFY(showTab("Job Internals"));
        QVERIFY(showTab("Job Details"));
        m_farm.stop();
        const QJsonObject row = revealRow(kJobDock, "ID", QString::number(m_jobId));
        QVERIFY2(row.value("visible").toBool(), qPrintable(compact(row)));
        QVERIFY(Input::click(row));
        // The probe answers on the window's own thread: its reply time is the window's.
        qint64 slowest = 0;
        QJsonObject details;
        const QJsonObject detailsQuery = query("widget", {{"name", "jobInternalDetailsText"}});
        QVERIFY(waitUntil([&] {
            QElapsedTimer reply;
            reply.start();
            details = m_probe->ask(detailsQuery);
            slowest = qMax(slowest, reply.elapsed());
            return details.value("text").toString().contains("did not answer");
        }));
        snap("farm-stopped");
        QVERIFY2(details.value("text").toString().contains(
                     QStringLiteral("127.0.0.1 did not answer about job %1\t").arg(m_jobId)),
                 qPrintable(compact(details)));
        // Minutes before the window stopped waiting for the farm; a second is generous.
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));

        QVERIFY2(m_farm.restart(), "the farm did not come back on its ports");
        // A double click shows the current job afresh. On a loaded machine the first ask after
        // the restart can still miss its deadline: the pane then says so again, and the user
        // asks once more.
        QVERIFY(Input::moveTo(row));
        QVERIFY(Input::run({"click", "--repeat", "2", "1"}));
        const QString ownLine = QStringLiteral("pgrp\t%1").arg(m_jobId);
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        QVERIFY(waitUntil([&] {
            details = m_probe->ask(detailsQuery);
            const QString text = details.value("text").toString();
            // Only the latest ask is shown: leave each one time to answer.
            if (text.contains("did not answer") && sinceAsked.elapsed() > 5000) {
                Input::run({"click", "--repeat", "2", "1"});
                sinceAsked.restart();
            }
            return text.split('\n').contains(ownLine);
        }));
        QVERIFY2(details.value("text").toString().split('\n').contains(ownLine),
                 qPrintable(compact(details)));
    }
};

QTEST_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
