// A farm administrator's day with the program: the Administration pane shows the supervisor's
// and a worker's configuration as the farm answers them and the local logs that the farm's
// vn.conf names; File > "Set Windows password..." registers the password the farm knows.
// The real program against the stand-in farm, driven by real input events on its own X server,
// one test function per step, in order; a screenshot of every step lands in
// build/tests/acceptance/<run>/.
#include "ProgramSession.h"

#include "VnConfig.h"
#include "VnRequests.h"

#include <QSet>

#include <pwd.h>
#include <unistd.h>

using namespace acceptance;

namespace {

const QString kAdministrationDock = QStringLiteral("administrationDock");
const QString kPasswordDialog = QStringLiteral("Set Windows Password");
const QString kWrongPassword = QStringLiteral("not-the-one");
// What the farm is told to accept; typed only into the dialog's password field.
const QString kPassword = QStringLiteral("Farm-test-7q!");

QString fromVn(const VnString& text)
{
    return QString::fromUtf8(text.constData(), text.length());
}

VnString toVn(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return VnString(bytes.constData(), bytes.size());
}

// Name and value rows, as the panel lists a configuration: ordered by name.
QJsonArray configRows(const VnConfig& config)
{
    QMap<QString, QString> options;
    const VnStringList names = config.optionList();
    for (int i = 0; i < names.count(); ++i)
        options.insert(fromVn(*names.at(i)), fromVn(config.option(*names.at(i))));
    QJsonArray rows;
    for (auto it = options.begin(); it != options.end(); ++it)
        rows.append(QJsonArray{it.key(), it.value()});
    return rows;
}

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The viewer shows the empty line after the last line break too.
    return QString::fromUtf8(file.readAll()).split('\n');
}

QString accountName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

class TestAcceptanceAdmin : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    QString m_serviceDir;

    // The log a pane shows, as the probe reads it: its line count and its first lines.
    bool logShows(const QString& name, const QStringList& lines, QJsonObject* shown)
    {
        *shown = m_probe->ask(query("widget", {{"name", name}}));
        // Each shown line starts with its number.
        static const QRegularExpression number(QStringLiteral("^ *\\d+:  "));
        QStringList text = shown->value("text").toString().split('\n');
        for (QString& line : text)
            line.remove(number);
        shown->insert("file", lines.size());
        return shown->value("visible").toBool() && shown->value("lines").toInt() == lines.size() &&
               !lines.isEmpty() && lines.mid(0, text.size()) == text;
    }

    QString vnConfOption(const char* key) const
    {
        const VnConfig conf(toVn(m_farm.state.filePath("vn.conf")));
        return fromVn(conf.option(key));
    }

    bool okEnabled()
    {
        return m_probe->ask(query("widget", {{"name", "okButton"}, {"in", "SetPasswordDialog"}}))
            .value("enabled")
            .toBool();
    }

    bool typeInto(const QJsonObject& field, const QString& text)
    {
        return Input::click(field) && Input::key("ctrl+a") && Input::key("BackSpace") &&
               Input::type(text);
    }

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        // This test's own requests to the farm go to the farm's vn.conf, as the program's do.
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_farm.state.path()));
        // This machine runs the farm's supervisor as a local service: the pane then shows its
        // log. The service is installed in a folder of the test's own, and never started.
        m_serviceDir = m_home.filePath("services");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VORN_SERVICE_DIR", m_serviceDir);
        QVERIFY(
            !runTool(qEnvironmentVariable("VORNFARM_BIN"),
                     {"service", "install", "supervisor", "--", "--state-dir", m_farm.state.path(),
                      "--port", QString::number(m_farm.port("supervisor"))},
                     environment)
                 .isNull());
        QVERIFY2(startProgram({}, {{"VORN_SERVICE_DIR", m_serviceDir},
                                   {"VORNUI_SERVICE_BACKEND", "pidfile"}}),
                 "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase() { tearDown(); }

    // The farm says this account is an administrator: View > Panels offers the Administration
    // pane, which opens with its box unchecked and nothing fetched.
    void openTheAdministrationPane()
    {
        const QJsonValue rights =
            m_farm.ask(QStringLiteral("result = vn.getusers().get('%1', {}).get('user', [])")
                           .arg(accountName()));
        QVERIFY2(rights.toArray().contains("admin"), qPrintable(compact(rights)));
        QVERIFY(pickPanel("Administration"));
        QVERIFY(waitForDock(kAdministrationDock, true));
        const QJsonObject box = m_probe->ask(query("groupBox", {{"name", "administationGroup"}}));
        QVERIFY2(box.value("visible").toBool(), qPrintable(compact(box)));
        QCOMPARE(box.value("title").toString(), QStringLiteral("Administration"));
        QVERIFY(box.value("checkable").toBool());
        QVERIFY(!box.value("checked").toBool());
        const QJsonObject table =
            m_probe->ask(query("cells", {{"name", "supervisorDetailsTable"}}));
        QVERIFY2(found(table), qPrintable(compact(table)));
        QVERIFY(table.value("cells").toArray().isEmpty());
        // The pane takes its own place in the window: it lies under none of the other panes.
        const auto rect = [](const QJsonObject& widget) {
            return QRect(widget.value("x").toInt(), widget.value("y").toInt(),
                         widget.value("w").toInt(), widget.value("h").toInt());
        };
        const QJsonObject window = m_probe->ask(query("window"));
        const QRect pane = rect(dockNamed(window, kAdministrationDock));
        for (const QJsonValue& value : window.value("docks").toArray()) {
            const QJsonObject dock = value.toObject();
            if (dock.value("name") != kAdministrationDock && dock.value("visible").toBool() &&
                !dock.value("floating").toBool())
                QVERIFY2(!rect(dock).intersects(pane), qPrintable(compact(dock)));
        }
    }

    // Checking "Administration" fills the supervisor's configuration as the farm answers it,
    // and the supervisor and worker logs that the farm's vn.conf names.
    void checkAdministration()
    {
        const QJsonObject box = m_probe->ask(query("groupBox", {{"name", "administationGroup"}}));
        QVERIFY(Input::click(box.value("mark").toObject()));
        QVERIFY(m_probe
                    ->waitFor(
                        query("groupBox", {{"name", "administationGroup"}}),
                        [](const QJsonObject& answer) { return answer.value("checked").toBool(); })
                    .value("checked")
                    .toBool());

        VnConfig supervisor;
        QVERIFY2(vn_request_supervisor_config(supervisor), "the farm gave no configuration");
        const QJsonArray expected = configRows(supervisor);
        QVERIFY2(expected.size() >= 5, qPrintable(compact(expected)));
        QJsonObject table;
        QVERIFY2(waitUntil([&] {
                     table = m_probe->ask(query("cells", {{"name", "supervisorDetailsTable"}}));
                     return table.value("cells").toArray() == expected;
                 }),
                 qPrintable(compact(table) + " != " + compact(expected)));
        QVERIFY(table.value("visible").toBool());
        // The farm's own port and log folder, not just any answer.
        QVERIFY(expected.contains(
            QJsonArray{"supervisor_port", QString::number(m_farm.port("supervisor"))}));

        const QString supervisorLog = vnConfOption("supervisor_logfile");
        QVERIFY2(QFileInfo(supervisorLog).isFile(), qPrintable(supervisorLog));
        QVERIFY(QFileInfo(supervisorLog)
                    .canonicalPath()
                    .startsWith(QFileInfo(m_farm.state.path()).canonicalFilePath()));
        QJsonObject shown;
        QVERIFY2(waitUntil([&] {
                     return logShows("supervisorLogBookmarkText", fileLines(supervisorLog), &shown);
                 }),
                 qPrintable(compact(shown)));
        QVERIFY2(shown.value("enabled").toBool(), qPrintable(compact(shown)));
        snap("supervisor");

        // With no worker picked, the Worker tab shows this computer's worker, as it answers.
        QVERIFY(showTab("Worker"));
        const QString local = fromVn(VnConfig::localHostName());
        QVERIFY2(!m_farm.ask(QStringLiteral("result = vn.hostinfo('%1')").arg(local))
                      .toArray()
                      .isEmpty(),
                 qPrintable(local));
        const QJsonObject label = m_probe->ask(query("widget", {{"name", "workerDetailsLabel"}}));
        QCOMPARE(label.value("text").toString(),
                 QStringLiteral("Worker configuration: %1").arg(local));
        VnConfig worker;
        QVERIFY2(vn_request_worker_config(toVn(local), worker), qPrintable(local));
        const QJsonArray workerRows = configRows(worker);
        QVERIFY2(
            workerRows.contains(QJsonArray{"worker_port", QString::number(m_farm.port("worker"))}),
            qPrintable(compact(workerRows)));
        QVERIFY2(waitUntil([&] {
                     table = m_probe->ask(query("cells", {{"name", "workerDetailsTable"}}));
                     return table.value("cells").toArray() == workerRows;
                 }),
                 qPrintable(compact(table) + " != " + compact(workerRows)));
        QVERIFY(table.value("visible").toBool());

        const QString workerLog = vnConfOption("worker_logfile");
        QVERIFY2(QFileInfo(workerLog).isFile(), qPrintable(workerLog));
        QVERIFY2(waitUntil([&] {
                     return logShows("workerLogBookmarkText", fileLines(workerLog), &shown);
                 }),
                 qPrintable(compact(shown)));
    }

    // A worker picked in the worker list: the Worker tab names it and lists its configuration
    // as that worker answers it.
    void pickAWorker()
    {
        // A third pane in the column wants the room of the whole screen.
        QVERIFY(Input::run({"search", "--onlyvisible", "--name", "^Vorn", "windowmove", "0", "0"}));
        QVERIFY(waitUntil([&] {
            const QJsonObject window = m_probe->ask(query("window"));
            return window.value("x").toInt() == 0 && window.value("y").toInt() == 0;
        }));
        QVERIFY(resizeWindow(1600, 1000));
        QVERIFY(pickPanel("Workers"));
        QVERIFY(waitForDock(kWorkerDock, true));
        const QJsonObject workers =
            m_probe->waitFor(query("tree", {{"in", kWorkerDock}}), [](const QJsonObject& answer) {
                return answer.value("items").toInt() > 0;
            });
        const QStringList names = itemRows(workers.value("rows").toArray(), 0);
        const QString local = fromVn(VnConfig::localHostName());
        const QString worker =
            m_farm
                .ask(QStringLiteral("result = sorted(h['name'] for h in vn.hostinfo(%1) if "
                                    "h['state'] == 'active' and h['name'] != '%2')[0]")
                         .arg(compact(QJsonArray::fromStringList(names)), local))
                .toString();
        QVERIFY2(!worker.isEmpty(), qPrintable(names.join(' ')));
        QVERIFY(pickRow(kWorkerDock, "Name", worker));
        QVERIFY(m_probe
                    ->waitFor(
                        query("row", {{"in", kWorkerDock}, {"column", "Name"}, {"text", worker}}),
                        [](const QJsonObject& answer) { return answer.value("selected").toBool(); })
                    .value("selected")
                    .toBool());

        VnConfig answer;
        QVERIFY2(vn_request_worker_config(toVn(worker), answer), qPrintable(worker));
        const QJsonArray expected = configRows(answer);
        QVERIFY(showTab("Worker"));
        const QString title = QStringLiteral("Worker configuration: %1").arg(worker);
        const QJsonObject label = m_probe->waitFor(
            query("widget", {{"name", "workerDetailsLabel"}}),
            [&](const QJsonObject& shown) { return shown.value("text").toString() == title; });
        QCOMPARE(label.value("text").toString(), title);
        QJsonObject table;
        QVERIFY2(waitUntil([&] {
                     table = m_probe->ask(query("cells", {{"name", "workerDetailsTable"}}));
                     return table.value("cells").toArray() == expected;
                 }),
                 qPrintable(compact(table) + " != " + compact(expected)));
    }

    // File > "Set Windows password...": a password the farm does not know is refused, the one
    // it knows for this account and the domain the dialog offers is registered. Neither is
    // written anywhere.
    void setTheWindowsPassword()
    {
        QVERIFY(openMenuBarEntry("File"));
        QVERIFY(pickMenuEntry("Set Windows password..."));
        const QJsonObject dialog = waitForModal(kPasswordDialog);
        QVERIFY2(found(dialog), qPrintable(compact(dialog)));
        const QJsonObject domainEdit = m_probe->ask(query("widget", {{"name", "domainEdit"}}));
        const QString domain = domainEdit.value("text").toString();
        QVERIFY2(!domain.isEmpty(), qPrintable(compact(domainEdit)));
        QVERIFY(m_farm.control(
            {QStringLiteral("password.%1:%2=%3").arg(accountName(), domain, kPassword)}));

        const QJsonObject passwordEdit = m_probe->ask(query("widget", {{"name", "passwordEdit"}}));
        // OK waits for a password: an empty one is never sent.
        QVERIFY2(!okEnabled(), "OK is enabled with the password empty");
        QVERIFY(typeInto(passwordEdit, QStringLiteral("x")));
        QVERIFY2(waitUntil([&] { return okEnabled(); }), "OK stays disabled after typing");
        QVERIFY(Input::key("BackSpace"));
        QVERIFY2(waitUntil([&] { return !okEnabled(); }), "OK is enabled after clearing");
        snap("empty");
        QVERIFY(typeInto(passwordEdit, kWrongPassword));
        QVERIFY(waitUntil([&] { return okEnabled(); }));
        snap("typed");
        QVERIFY(Input::click(control(dialog, "OK")));
        QJsonObject box = waitForModal("Invalid password");
        QCOMPARE(box.value("text").toString(),
                 QStringLiteral("The domain or password is incorrect"));
        snap("refused");
        QVERIFY(Input::click(control(box, "OK")));
        // Back in the dialog, its password emptied, to try again.
        const QJsonObject again = waitForModal(kPasswordDialog);
        QVERIFY2(found(again), qPrintable(compact(again)));
        QVERIFY(m_probe->ask(query("widget", {{"name", "passwordEdit"}}))
                    .value("text")
                    .toString()
                    .isEmpty());
        QVERIFY(waitUntil([&] { return !okEnabled(); }));

        QVERIFY(typeInto(passwordEdit, kPassword));
        QVERIFY(Input::click(control(again, "OK")));
        box = waitForModal("Set password");
        QCOMPARE(box.value("text").toString(),
                 QStringLiteral("Successfully set your Windows password"));
        snap("registered");
        QVERIFY(Input::click(control(box, "OK")));
        QVERIFY(waitUntil([&] { return !found(m_probe->ask(query("modal"))); }));

        // The secret is in no output of the farm or the program.
        for (const QString& path :
             {m_farm.state.filePath("farm.out"),
              QDir(m_outputDir).filePath(QStringLiteral("program-%1.out").arg(m_run))}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray text = file.readAll();
            QVERIFY2(!text.contains(kPassword.toUtf8()) && !text.contains(kWrongPassword.toUtf8()),
                     qPrintable(path));
        }
    }
};

QTEST_MAIN(TestAcceptanceAdmin)
#include "tst_acceptance_admin.moc"
