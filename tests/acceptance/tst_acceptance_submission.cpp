// An artist submits a render with the program: Submit > a renderer opens its form, the fields are
// typed and the command line follows them, a required field left empty holds Submit back, and
// the farm then holds the job as the form described it, renders it and writes its frames.
// Values typed into the form stay data on their way to the farm, whatever quotes they hold; a
// path with blanks and quotes reaches the workers' shell as one word, and a frame range the farm
// cannot read is refused by field and page before anything is sent. The
// program also opens the form from a job file on its command line, and refuses an unknown
// submission type with a message and exit code 1.
// The real program against the stand-in farm, driven by real input events on its own X server,
// one test function per step, in order; a screenshot of every step lands in
// build/tests/acceptance/<run>/.
#include "ProgramSession.h"

using namespace acceptance;

namespace {

const QString kForm = QStringLiteral("SubmissionView");
const QString kPlugin = QStringLiteral("Blender");
const QString kJobName = QStringLiteral("acceptance_submit_v001");
const QString kScene = QStringLiteral("/projects/acceptance/shot_020/lighting_v001.blend");
const QString kPriority = QStringLiteral("77");
const QString kRange = QStringLiteral("1-20");
const QString kBatchSize = QStringLiteral("5");
// The runs of five frames the range becomes, one agenda item each.
const QStringList kChunks = {"1-5", "6-10", "11-15", "16-20"};

// A form value ends up in the farm's job as text; numbers may come back as numbers.
QString text(const QJsonValue& value)
{
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

// A path field reaches the farm marked for the workers' path mapping, the path itself as typed.
QString convertedPath(const QString& path)
{
    return QStringLiteral("VN_CONVERT_PATH(\"%1\")").arg(path);
}

} // namespace

class TestAcceptanceSubmission : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    int m_jobId = 0;

    QJsonObject form() { return m_probe->ask(query("widget", {{"name", kForm}})); }
    QJsonObject formWidget(const QString& name)
    {
        return m_probe->ask(query("widget", {{"in", kForm}, {"name", name}}));
    }
    QJsonObject field(const QString& name)
    {
        return m_probe->ask(query("formField", {{"name", name}}));
    }
    QString commandLine() { return formWidget("commandLineText").value("text").toString(); }

    // Submit > the renderer: its form opens. The menu reads "Loading..." until the plugins are
    // read, so it is opened again until it lists the renderer.
    bool openForm()
    {
        // A form a failed step left open holds the menus back.
        if (!closeForm())
            return false;
        QJsonObject popup;
        const bool listed = waitUntil(
            [&] {
                if (found(m_probe->ask(query("popup"))))
                    Input::key("Escape");
                if (!openMenuBarEntry("Submit"))
                    return false;
                popup = m_probe->waitFor(query("popup"), found);
                const QJsonArray entries = popup.value("entries").toArray();
                return !entryNamed(entries, kPlugin).isEmpty() ||
                       !entryNamed(entries, "Renderers").isEmpty();
            },
            kStartLimitMs);
        if (!listed) {
            qWarning("the Submit menu lists %s", qPrintable(compact(popup)));
            return false;
        }
        // The renderers may stand in a submenu of their group.
        if (entryNamed(popup.value("entries").toArray(), kPlugin).isEmpty() &&
            !pickMenuEntry("Renderers"))
            return false;
        if (!pickMenuEntry(kPlugin))
            return false;
        return waitUntil([&] { return form().value("visible").toBool(); });
    }

    // Brings the field's page into sight by its entry in the form's page list.
    QJsonObject showField(const QString& name)
    {
        QJsonObject shown = field(name);
        if (found(shown) && !shown.value("visible").toBool() &&
            Input::click(shown.value("pageEntry").toObject()))
            shown =
                m_probe->waitFor(query("formField", {{"name", name}}),
                                 [](const QJsonObject& a) { return a.value("visible").toBool(); });
        return shown;
    }

    // Empties the field as a person does (select all, delete) and types the text; true once the
    // form's argument holds it. A spin box takes its number when the focus leaves it.
    bool typeInto(const QString& name, const QString& value)
    {
        const QJsonObject shown = showField(name);
        if (!shown.value("visible").toBool() || !Input::click(shown) || !Input::key("ctrl+a") ||
            !Input::key("BackSpace") || (!value.isEmpty() && !Input::type(value)))
            return false;
        if (shown.value("class").toString().contains("SpinBox") && !Input::key("Tab"))
            return false;
        const QJsonObject now =
            m_probe->waitFor(query("formField", {{"name", name}}), [&](const QJsonObject& a) {
                return a.value("value").toString() == value;
            });
        if (now.value("value").toString() != value)
            qWarning("%s holds '%s'", qPrintable(name), qPrintable(now.value("value").toString()));
        return now.value("value").toString() == value;
    }

    bool pickInCombo(const QString& name, const QString& entry)
    {
        const QJsonObject shown = showField(name);
        if (!shown.value("visible").toBool() || !Input::click(shown) || !pickMenuEntry(entry))
            return false;
        return m_probe
                   ->waitFor(query("formField", {{"name", name}}),
                             [&](const QJsonObject& a) { return a.value("value") == entry; })
                   .value("value")
                   .toString() == entry;
    }

    // Presses Submit and reads the new job's id from "Job(s) submitted"; 0 when none came.
    int submitForm()
    {
        const QJsonObject button = formWidget("submitButton");
        if (!button.value("enabled").toBool() || !Input::click(button))
            return 0;
        const QJsonObject box = waitForModal("Job(s) submitted");
        snap("submitted");
        static const QRegularExpression submitted(QStringLiteral("^Submitted job: (\\d+)$"));
        const QRegularExpressionMatch match = submitted.match(box.value("text").toString());
        if (!match.hasMatch()) {
            qWarning("no id in %s", qPrintable(compact(box)));
            return 0;
        }
        const QJsonObject ok = control(box, "OK");
        if (!Input::click(ok) || !waitUntil([&] {
                return !found(m_probe->ask(query("modal"))) ||
                       m_probe->ask(query("modal")).value("title").toString() !=
                           box.value("title").toString();
            }))
            return 0;
        return match.captured(1).toInt();
    }

    bool closeForm()
    {
        const QJsonObject button = formWidget("cancelButton");
        return !form().value("visible").toBool() || (Input::click(button) && waitUntil([&] {
                                                         return !form().value("visible").toBool();
                                                     }));
    }

    QJsonArray agendaOf(int id, const QString& what)
    {
        return m_farm
            .ask(QStringLiteral("result = [w['%1'] for w in vn.jobinfo(id=%2, agenda=True)[0]"
                                ".agenda()]")
                     .arg(what)
                     .arg(id))
            .toArray();
    }

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(startProgram(), "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    // As endStep, but an open form stays open for the next step: it is the modal box the steps
    // work in.
    void cleanup()
    {
        snap(QTest::currentTestFailed() ? QStringLiteral("failed")
                                        : QString::fromLatin1(QTest::currentTestFunction()));
        const auto inTheWay = [&] {
            if (!m_probe || m_program.state() == QProcess::NotRunning)
                return false;
            const QJsonObject modal = m_probe->ask(query("modal"));
            return found(m_probe->ask(query("popup"))) ||
                   (found(modal) && modal.value("name").toString() != kForm);
        };
        for (int i = 0; i < 4 && inTheWay(); ++i)
            Input::key("Escape");
    }
    void cleanupTestCase() { tearDown(); }

    // Submit > Renderers > Blender opens the form with its pages and a command line built from
    // the plugin's template.
    void submitMenuOpensTheForm()
    {
        QVERIFY(openForm());
        const QJsonObject name = field("Job Name");
        QVERIFY2(name.value("visible").toBool(), qPrintable(compact(name)));
        QCOMPARE(name.value("page").toString(), QStringLiteral("Vorn Basics"));
        QVERIFY(found(field("Scene")));
        QVERIFY2(commandLine().startsWith("blender -b "), qPrintable(commandLine()));
    }

    // Typing the scene path one key at a time: the command line shows what is typed after every
    // key. The job name, priority, range and batch size go into their fields.
    void commandLineFollowsTheKeys()
    {
        QVERIFY(typeInto("Job Name", kJobName));
        QVERIFY(typeInto("Priority", kPriority));
        QVERIFY(typeInto("Range", kRange));
        QVERIFY(pickInCombo("Range Execution Mode", "Batch"));
        QVERIFY(typeInto("Range Execution Size", kBatchSize));
        snap("basics");

        QVERIFY(typeInto("Scene", QString()));
        QVERIFY2(commandLine().startsWith("blender -b -E "), qPrintable(commandLine()));
        for (int typed = 1; typed <= kScene.size(); ++typed) {
            QVERIFY(Input::type(kScene.mid(typed - 1, 1)));
            const QString prefix = kScene.left(typed);
            QVERIFY2(
                waitUntil([&] { return commandLine().startsWith("blender -b " + prefix + ' '); }),
                qPrintable(QStringLiteral("after '%1': %2").arg(prefix, commandLine())));
            if (typed == kScene.size() / 2)
                snap("half-typed");
        }
        QCOMPARE(field("Scene").value("value").toString(), kScene);
    }

    // An empty required field holds Submit back and its tooltip names the field; typing it
    // again frees Submit.
    void requiredFieldHoldsSubmitBack()
    {
        QVERIFY(typeInto("Job Name", QString()));
        const QJsonObject held =
            m_probe->waitFor(query("widget", {{"in", kForm}, {"name", "submitButton"}}),
                             [](const QJsonObject& a) { return !a.value("enabled").toBool(); });
        QVERIFY2(!held.value("enabled").toBool(), qPrintable(compact(held)));
        QCOMPARE(held.value("toolTip").toString(),
                 QStringLiteral("Argument 'Job Name' in page 'Vorn Basics' is required to be set "
                                "before submission"));
        // The tooltip shows when the mouse rests on the button.
        QVERIFY(Input::moveTo(held));
        const QJsonObject tip =
            m_probe->waitFor(query("widget", {{"class", "QTipLabel"}}),
                             [](const QJsonObject& a) { return a.value("visible").toBool(); });
        QVERIFY2(tip.value("visible").toBool(), qPrintable(compact(tip)));
        QCOMPARE(tip.value("text").toString(), held.value("toolTip").toString());
        snap("held-back");

        QVERIFY(typeInto("Job Name", kJobName));
        const QJsonObject free =
            m_probe->waitFor(query("widget", {{"in", kForm}, {"name", "submitButton"}}),
                             [](const QJsonObject& a) { return a.value("enabled").toBool(); });
        QVERIFY2(free.value("enabled").toBool(), qPrintable(compact(free)));
        QCOMPARE(free.value("toolTip").toString(), QString());
    }

    // Submit: "Job(s) submitted" names the new job; the farm holds it with the form's name,
    // priority and package, its range cut into four runs of five frames.
    void submitPutsTheJobOnTheFarm()
    {
        const int before = jobCount();
        m_jobId = submitForm();
        QVERIFY(m_jobId > 0);
        QCOMPARE(jobCount(), before + 1);

        const QJsonObject job = m_farm.job(m_jobId);
        QCOMPARE(job.value("name").toString(), kJobName);
        QCOMPARE(text(job.value("priority")), kPriority);
        const QJsonObject package = job.value("package").toObject();
        QCOMPARE(package.value("scene").toString(), convertedPath(kScene));
        QCOMPARE(package.value("range").toString(), kRange);
        QCOMPARE(agendaOf(m_jobId, "name").toVariantList(),
                 QVariantList(kChunks.begin(), kChunks.end()));
        QVERIFY(closeForm());
    }

    // The live feed brings the new job into the job list.
    void jobShowsInTheList()
    {
        QVERIFY(m_jobId > 0);
        const QJsonObject row = revealRow(kJobDock, "ID", QString::number(m_jobId));
        QVERIFY2(row.value("visible").toBool(), qPrintable(compact(row)));
        QVERIFY(waitUntil(
            [&] { return revealRow(kJobDock, "Name", kJobName).value("visible").toBool(); }));
    }

    // Ticks of the farm's clock render the job to its end; every frame's image is written, and
    // the list shows the job finished.
    void farmRendersTheJob()
    {
        QVERIFY(m_jobId > 0);
        QVERIFY(farmFinishes(m_jobId));
        const QJsonArray results = agendaOf(m_jobId, "result");
        QCOMPARE(results.size(), kChunks.size());
        int images = 0;
        for (const QJsonValue& result : results) {
            QString paths = result.toString();
            QVERIFY2(paths.startsWith("(outputPaths=") && paths.endsWith(')'), qPrintable(paths));
            for (const QString& path : paths.mid(13).chopped(1).split(',')) {
                QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
                ++images;
            }
        }
        QCOMPARE(images, 20);
        QJsonObject row;
        QVERIFY2(waitUntil([&] {
                     row = m_probe->ask(query(
                         "row",
                         {{"in", kJobDock}, {"column", "ID"}, {"text", QString::number(m_jobId)}}));
                     const QString shown = row.value("cells").toObject().value("Status").toString();
                     return shown == "complete" || shown == "warning";
                 }),
                 qPrintable(compact(row)));
        QVERIFY(revealRow(kJobDock, "ID", QString::number(m_jobId)).value("visible").toBool());
    }

    // Quotes, triple quotes and a backslash in the job name and the scene path reach the farm
    // as typed, and nothing in them runs: the files they would open are never made.
    void valuesStayData()
    {
        const QString nameMarker = m_home.filePath("from-name");
        const QString sceneMarker = m_home.filePath("from-scene");
        const QString name =
            QStringLiteral("it's \"q\" \\ '''+open('%1','w').name+''' \"+open('%1','w').name+\"")
                .arg(nameMarker);
        const QString scene =
            QStringLiteral("/tmp/odd\\ '''+open('%1','w').name+'''/a\"b'c.blend").arg(sceneMarker);

        QVERIFY(openForm());
        QVERIFY(typeInto("Job Name", name));
        QVERIFY(typeInto("Scene", scene));
        snap("filled");
        const int id = submitForm();
        QVERIFY(id > 0);
        const QJsonObject job = m_farm.job(id);
        QCOMPARE(job.value("name").toString(), name);
        const QString farmScene = job.value("package").toObject().value("scene").toString();
        QCOMPARE(farmScene, convertedPath(scene));
        QVERIFY(closeForm());
        QVERIFY2(!QFile::exists(nameMarker), qPrintable(nameMarker));
        QVERIFY2(!QFile::exists(sceneMarker), qPrintable(sceneMarker));
    }

    // A scene and an output path with blanks and quotes of both kinds: the farm's command line,
    // split as a worker's POSIX shell splits it, gives each path back whole as one word; the
    // package keeps both paths marked for the path mapping, and the menu that copies output
    // folders still reads the folder out of the mark.
    void pathsWithBlanksAndQuotesStayOneWord()
    {
        const QString scene = QStringLiteral("/projects/my show/shot \"A\"/it's v2.blend");
        const QString output = QStringLiteral("/projects/my show/render \"A\"/it's.####.png");
        QVERIFY(openForm());
        QVERIFY(typeInto("Job Name", "quoted_paths_v001"));
        QVERIFY(typeInto("Scene", scene));
        QVERIFY(typeInto("Output", output));
        snap("quoted-paths");
        const int id = submitForm();
        QVERIFY(id > 0);
        QVERIFY(closeForm());

        const QJsonObject job = m_farm.job(id);
        const QJsonObject package = job.value("package").toObject();
        QCOMPARE(package.value("scene").toString(), convertedPath(scene));
        QCOMPARE(package.value("output").toString(), convertedPath(output));
        const QString cmdline = package.value("cmdline").toString();
        const QString split =
            runTool("python3.11",
                    {"-c", "import json, shlex, sys\nprint(json.dumps(shlex.split(sys.argv[1])))",
                     cmdline});
        QStringList words;
        for (const QJsonValue& word : QJsonDocument::fromJson(split.toUtf8()).array())
            words << word.toString();
        QVERIFY2(words.mid(0, 3) == QStringList({"blender", "-b", scene}),
                 qPrintable(cmdline + " -> " + split));
        const int flag = words.indexOf("-o");
        QVERIFY2(flag > 0 && words.value(flag + 1) == output, qPrintable(cmdline + " -> " + split));

        // The menu plugin on its own, with a stand-in for the clipboard's toolkit.
        const QString menu = QFileInfo(qEnvironmentVariable("VORNUI_BIN")).absolutePath() +
                             "/plugins/menus/jobList/Tools/copy_output_folders.py";
        const QString folder =
            runTool("python3.11",
                    {"-c",
                     "import json, runpy, sys, types\n"
                     "toolkit = types.ModuleType('PySide2.QtWidgets')\n"
                     "toolkit.QApplication = None\n"
                     "sys.modules['PySide2'] = types.ModuleType('PySide2')\n"
                     "sys.modules['PySide2.QtWidgets'] = toolkit\n"
                     "plugin = runpy.run_path(sys.argv[1])['UserUIPlugin']\n"
                     "print(plugin.output_folder(json.loads(sys.argv[2])))",
                     menu, QString::fromUtf8(QJsonDocument(job).toJson(QJsonDocument::Compact))});
        QCOMPARE(folder.trimmed(), QFileInfo(output).path());
    }

    // "abc" in the frame range: Submit says which field on which page holds no range, the form
    // stays open and nothing reaches the farm.
    void unreadableRangeIsRefusedByName()
    {
        QVERIFY(openForm());
        QVERIFY(typeInto("Job Name", "bad_range_v001"));
        QVERIFY(typeInto("Range", "abc"));
        const int before = jobCount();
        const QJsonObject button = formWidget("submitButton");
        QVERIFY2(button.value("enabled").toBool(), qPrintable(compact(button)));
        QVERIFY(Input::click(button));
        const QJsonObject box = waitForModal("Invalid frame range");
        QVERIFY2(box.value("visible").toBool(), qPrintable(compact(box)));
        QVERIFY2(box.value("text").toString().startsWith(
                     "Argument 'Range' in page 'Vorn Basics' is not a frame range: 'abc'"),
                 qPrintable(compact(box)));
        snap("refused-range");
        QVERIFY(Input::click(control(box, "OK")));
        QVERIFY(waitUntil([&] {
            return !found(m_probe->ask(query("modal"))) ||
                   m_probe->ask(query("modal")).value("name") == kForm;
        }));
        QVERIFY(form().value("visible").toBool());
        QCOMPARE(jobCount(), before);
        QVERIFY(closeForm());
    }

    // "vornui --submitJSON job.json" opens the form filled from the file.
    void jobFileOnTheCommandLineFillsTheForm()
    {
        QVERIFY(closeForm());
        QVERIFY(quitProgram());
        const QString path = m_home.filePath("job.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject job{
            {"name", "from_file_v002"},
            {"priority", 61},
            {"account", "lighting"},
            {"cpus", 3},
            {"package", QJsonObject{{"submitType", "blender"},
                                    {"range", "10-40"},
                                    {"threads", 2},
                                    {"scene", "/projects/acceptance/from_file.blend"}}}};
        file.write(QJsonDocument(job).toJson());
        file.close();

        QVERIFY(launchProgram({"--submitJSON", path}));
        const QJsonObject name = m_probe->waitFor(
            query("formField", {{"name", "Job Name"}}),
            [](const QJsonObject& a) { return a.value("visible").toBool(); }, kStartLimitMs);
        QVERIFY2(name.value("visible").toBool(), qPrintable(compact(name)));
        QCOMPARE(name.value("value").toString(), QStringLiteral("from_file_v002"));
        const QList<QPair<QString, QString>> expected = {
            {"Priority", "61"},
            {"Account", "lighting"},
            {"Farm Concurrency CPUs", "3"},
            {"Range", "10-40"},
            {"Threads per instance", "2"},
            {"Scene", "/projects/acceptance/from_file.blend"}};
        for (const auto& [argument, value] : expected)
            QCOMPARE(field(argument).value("value").toString(), value);
        QVERIFY2(commandLine().contains("/projects/acceptance/from_file.blend"),
                 qPrintable(commandLine()));
        snap("filled-from-file");
        stopProgram();
    }

    // "vornui --submitJobtype nope": "Unable to submit" lists the types there are, and the
    // program ends with exit code 1 once the box is closed.
    void unknownTypeOnTheCommandLineEndsTheProgram()
    {
        stopProgram();
        QVERIFY(launchProgram({"--submitJobtype", "nope"}));
        const QJsonObject box = waitForModal("Unable to submit", kStartLimitMs);
        QVERIFY2(box.value("visible").toBool(), qPrintable(compact(box)));
        QVERIFY2(box.value("text").toString().startsWith("Unable to load submission plugin."),
                 qPrintable(compact(box)));
        QVERIFY2(box.value("text").toString().contains("\t\"" + kPlugin + '"'),
                 qPrintable(compact(box)));
        snap("unable");
        QVERIFY(Input::click(control(box, "OK")));
        QVERIFY(m_program.waitForFinished(kStepLimitMs));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 1);
        m_probe.reset();
    }
};

QTEST_MAIN(TestAcceptanceSubmission)
#include "tst_acceptance_submission.moc"
