// Modifying and resubmitting jobs as a wrangler does: the real program against the stand-in
// farm, driven by real input events on its own X server. A job submitted through the Command
// Line form and a demo job of the farm get a new priority through "Modify Job"; the farm's whole
// record of each shows that priority and nothing else changed. Then, in the Python console,
// openSubmit brings up the form filled from a job, and submitting it makes a second job.
#include "ProgramSession.h"

using namespace acceptance;

namespace {

const QString kJobName = QStringLiteral("acceptance-modify-v001");
const QString kCommand = QStringLiteral("echo modify $VN_FRAME_START");
// A demo job that waits for a worker that is down: nothing about it moves while the step runs.
const QString kDemoJob = QStringLiteral("crowd_sim_v006");
const QString kFormType = QStringLiteral("Command Line");

// The farm's whole record of a job, frames and callbacks included.
QString wholeJob(int id)
{
    return QStringLiteral("result = dict(vn.jobinfo(id=%1, agenda=True, callbacks=True)[0])\n"
                          "result['agenda'] = [dict(w) for w in result.get('agenda') or []]\n"
                          "result['callbacks'] = [dict(c) for c in result.get('callbacks') or []]")
        .arg(id);
}

// What differs between two records of a job, one "key: before -> after" each. The farm stamps
// the time of every change on the record ("lastupdate"); that stamp is the farm's, not the job's.
QStringList changes(const QJsonObject& before, const QJsonObject& after)
{
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    keys.removeAll(QStringLiteral("lastupdate"));
    QStringList changed;
    for (const QString& key : qAsConst(keys)) {
        if (before.value(key) != after.value(key))
            changed << QStringLiteral("%1: %2 -> %3")
                           .arg(key, compact(before.value(key)), compact(after.value(key)));
    }
    return changed;
}

// Only the priority changed, to that value.
bool onlyPriorityChanged(const QJsonObject& before, const QJsonObject& after, int priority)
{
    return changes(before, after) == QStringList{QStringLiteral("priority: %1 -> %2")
                                                     .arg(before.value("priority").toInt())
                                                     .arg(priority)};
}

} // namespace

class TestAcceptanceModify : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    int m_formJob = 0;
    int m_demoJob = 0;
    int m_resubmitted = 0;

    QJsonObject field(const QString& caption)
    {
        return m_probe->ask(query("formField", {{"caption", caption}}));
    }

    // The field as the open form shows it, once its page is brought up from the section list.
    QJsonObject showField(const QString& caption)
    {
        QJsonObject shown = m_probe->waitFor(query("formField", {{"caption", caption}}), found);
        if (found(shown) && !shown.value("visible").toBool()) {
            Input::click(shown.value("pageEntry").toObject());
            shown = m_probe->waitFor(
                query("formField", {{"caption", caption}}),
                [](const QJsonObject& answer) { return answer.value("visible").toBool(); });
        }
        return shown;
    }

    // Types into a field as a person does: click it, select what it holds, type over it.
    bool typeInto(const QString& caption, const QString& text)
    {
        const QJsonObject editor = showField(caption);
        if (!editor.value("visible").toBool() || !Input::click(editor) || !Input::key("ctrl+a") ||
            !Input::type(text))
            return false;
        return m_probe
                   ->waitFor(query("formField", {{"caption", caption}}),
                             [&](const QJsonObject& answer) {
                                 return answer.value("text").toString() == text;
                             })
                   .value("text")
                   .toString() == text;
    }

    QJsonObject formButton(const QString& name)
    {
        return m_probe->ask(query("widget", {{"in", "SubmissionView"}, {"name", name}}));
    }

    bool formShown()
    {
        return m_probe->ask(query("widget", {{"name", "SubmissionView"}}))
            .value("visible")
            .toBool();
    }

    // Presses the form's Submit and takes the id from "Job(s) submitted"; 0 when it failed.
    int submitForm()
    {
        const QJsonObject submit = formButton("submitButton");
        if (!submit.value("enabled").toBool() || !Input::click(submit))
            return 0;
        const QJsonObject box = waitForModal("Job(s) submitted");
        snap("submitted");
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("^Submitted job: (\\d+)$"))
                .match(box.value("text").toString());
        if (!id.hasMatch()) {
            qWarning("no id in %s", qPrintable(compact(box)));
            return 0;
        }
        if (!Input::click(control(box, "OK")) ||
            !waitUntil([&] { return !found(m_probe->ask(query("modal"))) && !formShown(); }))
            return 0;
        return id.captured(1).toInt();
    }

    QJsonObject console()
    {
        return m_probe->ask(
            query("widget", {{"in", "consoleDock"}, {"class", "ui::widget::PythonConsole"}}));
    }

    // Types the call into the console, as a person at its prompt does.
    bool openSubmitInConsole(int id)
    {
        const QJsonObject prompt = console();
        if (!prompt.value("visible").toBool()) {
            qWarning("no console: %s", qPrintable(compact(prompt)));
            return false;
        }
        return Input::click(prompt) &&
               Input::type(QStringLiteral("PythonQt.tsm.VornUI().openSubmit(%1)").arg(id)) &&
               Input::key("Return");
    }

    // The form "Modify Job" opens: modal, with Modify for its Submit.
    QJsonObject waitForModifyForm()
    {
        const QJsonObject form = m_probe->waitFor(query("modal"), [](const QJsonObject& answer) {
            return answer.value("name").toString() == "SubmissionView" &&
                   answer.value("visible").toBool();
        });
        const QString button = formButton("submitButton").value("text").toString().remove('&');
        return button == QLatin1String("Modify")
                   ? form
                   : QJsonObject{{"found", false}, {"button", button}};
    }

    bool pressModify()
    {
        return Input::click(formButton("submitButton")) &&
               waitUntil([&] { return !found(m_probe->ask(query("modal"))); });
    }

    // "Modify Job" from the job's row menu: the form of the job's own type, in modify mode,
    // shows the job's name and priority; a new priority typed there and Modify pressed change
    // the farm's record of the job in its priority alone.
    void modifyPriority(int id, int priority)
    {
        const QJsonObject before = m_farm.ask(wholeJob(id)).toObject();
        QVERIFY2(before.value("id").toInt() == id, qPrintable(compact(before)));
        QVERIFY(before.value("priority").toInt() != priority);

        QVERIFY(openRowMenu(kJobDock, "ID", QString::number(id)));
        QVERIFY(pickMenuEntry("Modify Job"));
        const QJsonObject form = waitForModifyForm();
        QVERIFY2(found(form), qPrintable(compact(form)));
        // Only what the farm can change is on the form: no range, no command.
        QVERIFY(!found(field("Range")));
        QVERIFY(!found(field("Command")));
        QCOMPARE(showField("Job Name").value("text").toString(), before.value("name").toString());
        QCOMPARE(showField("Priority").value("value").toString().toInt(), before.value("priority").toInt());
        snap("loaded");

        QVERIFY(typeInto("Priority", QString::number(priority)));
        QCOMPARE(field("Priority").value("value").toString().toInt(), priority);
        snap("changed");
        QVERIFY(pressModify());

        QJsonObject after;
        QVERIFY(waitUntil([&] {
            after = m_farm.ask(wholeJob(id)).toObject();
            return after.value("priority").toInt() == priority;
        }));
        QVERIFY2(onlyPriorityChanged(before, after, priority),
                 qPrintable(changes(before, after).join("; ")));
        // The list follows the farm through the feed.
        QVERIFY(waitUntil([&] {
            return m_probe
                       ->ask(query(
                           "row",
                           {{"in", kJobDock}, {"column", "ID"}, {"text", QString::number(id)}}))
                       .value("cells")
                       .toObject()
                       .value("Priority")
                       .toString() == QString::number(priority);
        }));
    }

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        m_demoJob =
            m_farm
                .ask(QStringLiteral("result = [j['id'] for j in %1 if j['name'] == '%2'][0]")
                         .arg(kAllJobs, kDemoJob))
                .toInt();
        QVERIFY2(m_demoJob > 0, qPrintable(kDemoJob));
        QVERIFY2(startProgram(), "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase() { tearDown(); }

    // Submit ▸ Command Line, a name and a command typed in: the farm holds the job with the
    // submission type that later finds its form again.
    void submitThroughTheForm()
    {
        const int jobsBefore = jobCount();
        QVERIFY(openMenuBarEntry("Submit"));
        QVERIFY(pickMenuEntry(kFormType));
        QVERIFY(waitUntil([&] { return formShown(); }));
        QVERIFY(typeInto("Job Name", kJobName));
        QVERIFY(typeInto("Command", kCommand));
        snap("filled");
        m_formJob = submitForm();
        QVERIFY(m_formJob > 0);
        QCOMPARE(jobCount(), jobsBefore + 1);

        const QJsonObject job = m_farm.job(m_formJob);
        QCOMPARE(job.value("name").toString(), kJobName);
        const QJsonObject package = job.value("package").toObject();
        QCOMPARE(package.value("submitType").toString(), QStringLiteral("cmdline"));
        QCOMPARE(package.value("cmdline_command").toString(), kCommand);
        QVERIFY(found(m_probe->waitFor(
            query("row",
                  {{"in", kJobDock}, {"column", "ID"}, {"text", QString::number(m_formJob)}}),
            found)));
    }

    void modifyTheSubmittedJob() { modifyPriority(m_formJob, 77); }

    void modifyADemoJob() { modifyPriority(m_demoJob, 33); }

    // Both jobs picked (a click, then a click with Ctrl held) and modified at once: the form
    // shows one job's values, and the new priority reaches both while each keeps its own name,
    // account and every other field.
    void modifyBothTogether()
    {
        constexpr int priority = 88;
        const QJsonObject before[] = {m_farm.ask(wholeJob(m_formJob)).toObject(),
                                      m_farm.ask(wholeJob(m_demoJob)).toObject()};
        const QJsonObject first = revealRow(kJobDock, "ID", QString::number(m_formJob));
        QVERIFY(first.value("visible").toBool());
        QVERIFY(Input::click(first));
        const QJsonObject second = revealRow(kJobDock, "ID", QString::number(m_demoJob));
        QVERIFY(second.value("visible").toBool());
        const QPoint at = Input::centre(second);
        QVERIFY(Input::run({"keydown", "ctrl", "mousemove", QString::number(at.x()),
                            QString::number(at.y()), "click", "1", "keyup", "ctrl"}));
        for (const int id : {m_formJob, m_demoJob}) {
            QVERIFY(
                m_probe
                    ->waitFor(
                        query("row",
                              {{"in", kJobDock}, {"column", "ID"}, {"text", QString::number(id)}}),
                        [](const QJsonObject& row) { return row.value("selected").toBool(); })
                    .value("selected")
                    .toBool());
        }
        QVERIFY(Input::click(second, 3));
        QVERIFY(found(m_probe->waitFor(query("popup"), found)));
        snap("menu");
        QVERIFY(pickMenuEntry("Modify Job"));
        const QJsonObject form = waitForModifyForm();
        QVERIFY2(found(form), qPrintable(compact(form)));
        // The values of the job picked first.
        QCOMPARE(showField("Job Name").value("text").toString(),
                 before[0].value("name").toString());
        QVERIFY(typeInto("Priority", QString::number(priority)));
        snap("changed");
        QVERIFY(pressModify());

        for (const QJsonObject& was : before) {
            const int id = was.value("id").toInt();
            QJsonObject after;
            QVERIFY(waitUntil([&] {
                after = m_farm.ask(wholeJob(id)).toObject();
                return after.value("priority").toInt() == priority;
            }));
            QVERIFY2(onlyPriorityChanged(was, after, priority),
                     qPrintable(
                         QStringLiteral("job %1: %2").arg(id).arg(changes(was, after).join("; "))));
        }
    }

    // In the console, openSubmit brings up the job's own form with the job's values; submitting
    // it makes a second job like the first.
    void resubmitFromTheConsole()
    {
        const QJsonObject source = m_farm.job(m_formJob);
        const int jobsBefore = jobCount();
        QVERIFY(pickPanel("Console"));
        QVERIFY(waitForDock("consoleDock", true));
        QVERIFY(openSubmitInConsole(m_formJob));
        QVERIFY(waitUntil([&] { return formShown(); }));
        QCOMPARE(showField("Job Name").value("text").toString(), kJobName);
        QCOMPARE(showField("Priority").value("value").toString().toInt(), source.value("priority").toInt());
        QCOMPARE(showField("Command").value("text").toString(), kCommand);
        snap("resubmit-form");
        // Python wrote no error into the console: neither the modify forms nor openSubmit.
        const QString consoleText = console().value("text").toString();
        QVERIFY2(consoleText.contains(QStringLiteral("openSubmit(%1)").arg(m_formJob)),
                 qPrintable(consoleText));
        QVERIFY2(!consoleText.contains("Traceback") && !consoleText.contains("Error"),
                 qPrintable(consoleText));

        m_resubmitted = submitForm();
        QVERIFY(m_resubmitted > m_formJob);
        QCOMPARE(jobCount(), jobsBefore + 1);
        const QJsonObject copy = m_farm.job(m_resubmitted);
        for (const char* key : {"name", "priority", "cpus", "prototype"})
            QCOMPARE(copy.value(key), source.value(key));
        const QJsonObject package = copy.value("package").toObject();
        QCOMPARE(package.value("submitType").toString(), QStringLiteral("cmdline"));
        QCOMPARE(package.value("cmdline_command").toString(), kCommand);
    }

    // A job the farm does not know: the console's openSubmit says it cannot resubmit it, and
    // nothing reaches the farm.
    void resubmitAnUnknownJob()
    {
        const int jobsBefore = jobCount();
        const int unknown = jobsBefore + 1000;
        QVERIFY(m_farm.ask(QStringLiteral("result = len(vn.jobinfo(id=%1))").arg(unknown)) == 0);
        QVERIFY(openSubmitInConsole(unknown));
        const QJsonObject box = waitForModal("Could not resubmit job");
        QVERIFY2(box.value("text").toString().startsWith("Could not resubmit job.\n\n"),
                 qPrintable(compact(box)));
        snap("refused");
        QVERIFY(Input::click(control(box, "OK")));
        QVERIFY(waitUntil([&] { return !found(m_probe->ask(query("modal"))); }));
        QVERIFY(!formShown());
        QCOMPARE(jobCount(), jobsBefore);
    }
};

QTEST_MAIN(TestAcceptanceModify)
#include "tst_acceptance_modify.moc"
