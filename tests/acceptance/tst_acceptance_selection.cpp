// The panes that describe a job follow the user's selection: with none they all say so, a new
// selection is named at once while the farm is slow or stopped, and the selection outlives the
// farm going away and coming back. One run of the program, steps in order.
#include "ProgramSession.h"

#include <QRegularExpression>

using namespace acceptance;

namespace {

const QString kNoJob = QStringLiteral("No job selected");

// A pane and how to read it through the probe.
struct Pane
{
    QString name;
    QJsonObject query;
};

} // namespace

class TestAcceptanceSelection : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    QList<int> m_jobIds;
    int m_picked = 0;

    // Every pane that describes the selected job, Job Notes among them.
    QList<Pane> panes() const
    {
        return {
            {"Job Properties", query("widget", {{"name", "jobPropertiesText"}})},
            {"Job Details", query("widget", {{"name", "jobInternalDetailsText"}})},
            {"Job Package", query("widget", {{"name", "jobPackageText"}})},
            {"Callbacks",
             query("widget", {{"in", "jobCallbacksText"}, {"class", "QPlainTextEdit"}})},
            {"History", query("widget", {{"in", "jobHistoryText"}, {"class", "QPlainTextEdit"}})},
            {"Frames", query("widget", {{"name", "framesJobLabel"}})},
            {"Instances", query("widget", {{"name", "instancesJobLabel"}})},
            {"Job Notes", query("widgets", {{"in", "Job Notes"}, {"class", "QLabel"}})},
        };
    }

    QString paneText(const Pane& pane)
    {
        const QJsonObject answer = m_probe->ask(pane.query);
        if (!answer.contains("widgets"))
            return answer.value("text").toString();
        // The panel's own labels, those of its hidden editor left out.
        QStringList texts;
        for (const QJsonValue& widget : answer.value("widgets").toArray()) {
            if (widget.toObject().value("visible").toBool())
                texts.append(widget.toObject().value("text").toString());
        }
        return texts.join('\n');
    }

    // The panes whose text fails the test, each with its text.
    QStringList panesFailing(const std::function<bool(const QString&)>& test)
    {
        QStringList failing;
        for (const Pane& pane : panes()) {
            const QString text = paneText(pane);
            if (!test(text))
                failing.append(pane.name + ": " + text.left(300));
        }
        return failing;
    }

    bool waitForPanes(const std::function<bool(const QString&)>& test, QStringList& failing,
                      int limitMs = kStepLimitMs)
    {
        return waitUntil(
            [&] {
                failing = panesFailing(test);
                return failing.isEmpty();
            },
            limitMs);
    }

    static std::function<bool(const QString&)> namesJob(int id)
    {
        // "Job ID: 7", "Job 7   name", "... about job 7..."
        const QRegularExpression named(
            QStringLiteral("\\bjob (ID: )?%1\\b").arg(id),
            QRegularExpression::CaseInsensitiveOption);
        return [named](const QString& text) { return named.match(text).hasMatch(); };
    }

    QJsonArray selectedRows() { return jobTree().value("selected").toArray(); }

    // The job's record is in: the panes that head their text with the job show it.
    bool waitForJobShown(int id, QStringList& failing)
    {
        const QStringList heading{"Job Properties", "Job Notes"};
        const auto named = namesJob(id);
        return waitUntil([&] {
            failing.clear();
            for (const Pane& pane : panes()) {
                const QString text = paneText(pane);
                if (heading.contains(pane.name) && (!named(text) || text.contains("Asking")))
                    failing.append(pane.name + ": " + text.left(300));
            }
            return failing.isEmpty();
        });
    }

    bool pickJob(int id)
    {
        if (!pickRow(kJobDock, "ID", QString::number(id)))
            return false;
        return waitUntil([&] { return selectedRows() == QJsonArray{QString::number(id)}; });
    }

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        const QJsonArray ids = m_farm.ask("result = [j['id'] for j in " + kAllJobs + "]").toArray();
        for (const QJsonValue& id : ids)
            m_jobIds.append(id.toInt());
        QVERIFY2(m_jobIds.size() >= 3, qPrintable(compact(ids)));
        QVERIFY2(startProgram(), "the program did not show its filled lists");
        // Job Notes is a panel of its own: shown, it follows the selection. A layout may have
        // it open already, or in a tab behind another dock.
        const QString notes = QStringLiteral("Job Notes");
        const bool open = dockNamed(m_probe->ask(query("window")), notes).value("found").toBool() &&
                          found(m_probe->ask(query("tab", {{"text", notes}})));
        if (open)
            QVERIFY(showTab(notes));
        else if (!dockShown(notes))
            QVERIFY(pickPanel(notes));
        const bool shown = waitForDock(notes, true) || (showTab(notes) && waitForDock(notes, true));
        QVERIFY2(shown, qPrintable(compact(dockNamed(m_probe->ask(query("window")), notes))));
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase() { tearDown(); }

    // A search that matches nothing takes the selection away; once it is cleared no job is
    // selected, and every pane says so alike, none describing a job (picked or not).
    void emptiedSelectionLeavesEveryPaneWithoutAJob()
    {
        m_picked = m_jobIds.at(1);
        QVERIFY(pickJob(m_picked));
        QStringList failing;
        QVERIFY2(waitForJobShown(m_picked, failing), qPrintable(failing.join('\n')));
        snap("picked");

        const QJsonObject search =
            m_probe->ask(query("widget", {{"in", kJobDock}, {"name", "searchText"}}));
        QVERIFY(Input::click(search));
        QVERIFY(Input::type("xyz"));
        QVERIFY(waitUntil([&] { return jobItems() == 0; }));
        snap("nothing-matches");
        QVERIFY(Input::key("ctrl+a"));
        QVERIFY(Input::key("BackSpace"));
        const int all = m_jobIds.size();
        QVERIFY(waitUntil([&] { return jobItems() == all; }));
        // The view may make a row current when the rows come back; that is no selection.
        QVERIFY(Input::key("Tab"));

        QCOMPARE(selectedRows(), QJsonArray());
        // A table pane shows it as a heading row, its empty cells after a tab.
        const auto saysNoJob = [](const QString& text) {
            const QStringList lines = text.split('\n');
            return std::any_of(lines.begin(), lines.end(),
                               [](const QString& line) { return line.trimmed() == kNoJob; });
        };
        QVERIFY2(waitForPanes(saysNoJob, failing), qPrintable(failing.join('\n')));
        snap("no-job");
        // And stays so: nothing names a job, and the frame list is empty.
        for (int id : m_jobIds) {
            failing = panesFailing([&](const QString& text) { return !namesJob(id)(text); });
            QVERIFY2(failing.isEmpty(), qPrintable(failing.join('\n')));
        }
        QCOMPARE(m_probe->ask(query("widget", {{"name", "framesTree"}})).value("rows").toInt(), 0);
    }

    // With the farm stopped, the click on another job has every pane name that job at once:
    // what it knows of it, or that the supervisor is asked; then that it did not answer.
    void stoppedFarmPanesNameTheNewJobAtOnce()
    {
        m_picked = m_jobIds.at(0);
        QVERIFY(pickJob(m_picked));
        QStringList failing;
        QVERIFY2(waitForJobShown(m_picked, failing), qPrintable(failing.join('\n')));
        m_farm.stop();

        const int next = m_jobIds.at(2);
        const QJsonObject row = revealRow(kJobDock, "ID", QString::number(next));
        QVERIFY2(row.value("visible").toBool(), qPrintable(compact(row)));
        QElapsedTimer sinceClick;
        QVERIFY(Input::click(row));
        sinceClick.start();
        QVERIFY2(waitForPanes(namesJob(next), failing), qPrintable(failing.join('\n')));
        const qint64 named = sinceClick.elapsed();
        qInfo("every pane named job %d %lld ms after the click (farm stopped)", next, named);
        snap("asking");
        QCOMPARE(selectedRows(), QJsonArray{QString::number(next)});
        // Well under the client's time-out, which the panes waited for before.
        QVERIFY2(named < 10000, qPrintable(QString::number(named)));

        // The panes that waited for the farm say that it did not answer, about this job.
        const QString unanswered = QStringLiteral("did not answer about job %1").arg(next);
        const QStringList waiting{"Job Details", "Job Package", "Frames", "Job Notes"};
        QVERIFY(waitUntil(
            [&] {
                failing.clear();
                for (const Pane& pane : panes()) {
                    const QString text = paneText(pane);
                    if (waiting.contains(pane.name) && !text.contains(unanswered))
                        failing.append(pane.name + ": " + text.left(300));
                }
                return failing.isEmpty();
            },
            kStartLimitMs));
        snap("did-not-answer");
        m_picked = next;
    }

    // The farm comes back: the live banner clears, the job stays selected, and the panes that
    // said the farm did not answer show the job as the farm has it.
    void selectionOutlivesTheFarmComingBack()
    {
        QVERIFY(m_picked > 0);
        if (m_farm.isRunning())
            m_farm.stop();
        const QJsonObject down = m_probe->waitFor(query("window"), [](const QJsonObject& answer) {
            return !answer.value("banner").toString().isEmpty();
        });
        QVERIFY2(!down.value("banner").toString().isEmpty(), "the program missed the farm stop");
        QVERIFY2(m_farm.restart(), "the farm did not come back on its ports");
        const QJsonObject up = m_probe->waitFor(
            query("window"),
            [](const QJsonObject& answer) { return answer.value("banner").toString().isEmpty(); },
            kStartLimitMs);
        QVERIFY2(up.value("banner").toString().isEmpty(), qPrintable(compact(up)));
        QVERIFY(waitUntil([&] { return jobItems() == m_jobIds.size(); }));
        QVERIFY(waitUntil([&] { return selectedRows() == QJsonArray{QString::number(m_picked)}; }));

        const QJsonObject job = m_farm.job(m_picked);
        const QString heading = QStringLiteral("Job %1   %2").arg(m_picked).arg(job.value("name").toString());
        const QString notesHeading =
            QStringLiteral("%1   (%2)").arg(heading, job.value("user").toString());
        QStringList failing;
        const bool shown = waitUntil(
            [&] {
                failing.clear();
                const auto expect = [&](const QString& pane, const QString& line) {
                    for (const Pane& each : panes()) {
                        if (each.name == pane && !paneText(each).split('\n').contains(line))
                            failing.append(pane + ": " + paneText(each).left(300));
                    }
                };
                expect("Job Properties", QStringLiteral("Job ID: %1").arg(m_picked));
                expect("Job Details", QStringLiteral("pgrp\t%1").arg(m_picked));
                expect("Frames", heading);
                expect("Job Notes", notesHeading);
                return failing.isEmpty();
            },
            kStartLimitMs);
        snap("farm-back");
        QVERIFY2(shown, qPrintable(failing.join('\n')));
    }
};

QTEST_MAIN(TestAcceptanceSelection)
#include "tst_acceptance_selection.moc"
