// The steps' common ground: names the lists go by, readers of the probe's answers, and one run
// of the program against the farm, driven as a person drives it.
#pragma once

#include "AcceptanceRig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <memory>

namespace acceptance {

constexpr quint16 kFeedPort = 50555;
constexpr quint16 kFeedRecoveryPort = 50556;
inline const QString kJobDock = QStringLiteral("MainCustomJobDock");
inline const QString kWorkerDock = QStringLiteral("MainCustomWorkerDock");
// The farm hands out job ids from 1; its Python API answers for the ids it is asked.
inline const QString kAllJobs = QStringLiteral("vn.jobinfo(list(range(1, 1000)))");

inline QJsonObject query(const QString& kind, const QJsonObject& more = {})
{
    QJsonObject object = more;
    object.insert("q", kind);
    return object;
}

inline bool found(const QJsonObject& answer)
{
    return answer.value("found").toBool();
}

inline QJsonObject entryNamed(const QJsonArray& entries, const QString& text)
{
    for (const QJsonValue& entry : entries) {
        // Menu texts may carry a shortcut marker and padding.
        if (entry.toObject().value("text").toString().remove('&').trimmed() == text)
            return entry.toObject();
    }
    return {};
}

inline QJsonObject dockNamed(const QJsonObject& window, const QString& name)
{
    for (const QJsonValue& dock : window.value("docks").toArray()) {
        if (dock.toObject().value("name").toString() == name)
            return dock.toObject();
    }
    return {};
}

// The item rows of a list's tree: those below one group row per grouping level.
inline QStringList itemRows(const QJsonArray& rows, int levels)
{
    QStringList items;
    for (const QJsonValue& row : rows) {
        const QJsonObject object = row.toObject();
        if (levels == 0)
            items.append(object.value("text").toString());
        else
            items += itemRows(object.value("rows").toArray(), levels - 1);
    }
    return items;
}

// The group row right above an item row, found by the item's first column.
inline QString groupOf(const QJsonArray& rows, const QString& item,
                       const QString& group = QString())
{
    for (const QJsonValue& row : rows) {
        const QJsonObject object = row.toObject();
        const QString text = object.value("text").toString();
        if (!object.contains("rows") && text == item)
            return group;
        const QString found = groupOf(object.value("rows").toArray(), item, text);
        if (!found.isNull())
            return found;
    }
    return QString();
}

// A group row shows its key, perhaps followed by a count.
inline QString groupKey(const QString& text)
{
    return text.section(QRegularExpression(QStringLiteral("\\s+\\(")), 0, 0).trimmed().toLower();
}

// What a suite of steps stands on: the farm with a job of its own, the relay of its feed, one
// program at a time with its probe, and the menus, boxes and rows a person reaches for.
class ProgramSession
{
protected:
    Farm m_farm;
    std::unique_ptr<FeedRelay> m_relay;
    QTemporaryDir m_home;
    QProcess m_program;
    std::unique_ptr<Probe> m_probe;
    QString m_outputDir;
    int m_step = 0;
    int m_shot = 0;
    int m_run = 0;

    // The output folder, the farm and the relay of its feed; the program is each suite's own.
    void setUpRun()
    {
        const QString root = qEnvironmentVariable("ACCEPTANCE_OUTPUT", QDir::currentPath());
        m_outputDir = QDir(root).filePath(
            QStringLiteral("%1-%2-%3")
                .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                     QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"))
                .arg(QCoreApplication::applicationPid()));
        QVERIFY(QDir().mkpath(m_outputDir));
        qInfo("screenshots in %s", qPrintable(m_outputDir));
        QVERIFY2(m_farm.start(), "the farm did not start");
        m_relay = std::make_unique<FeedRelay>(QList<QPair<quint16, quint16>>{
            {kFeedPort, m_farm.port("proxy")}, {kFeedRecoveryPort, m_farm.port("recovery")}});
        QVERIFY2(m_relay->open(), "the feed's ports are taken: is the test outside its sandbox?");
    }

    void beginStep()
    {
        ++m_step;
        m_shot = 0;
    }

    // The step's last screenshot; a step that failed half-way leaves no menu or box open for
    // the next one.
    void endStep()
    {
        snap(QTest::currentTestFailed() ? QStringLiteral("failed")
                                        : QString::fromLatin1(QTest::currentTestFunction()));
        for (int i = 0;
             i < 4 && m_probe && m_program.state() != QProcess::NotRunning &&
             (found(m_probe->ask(query("popup"))) || found(m_probe->ask(query("modal"))));
             ++i)
            Input::key("Escape");
    }

    void tearDown()
    {
        stopProgram();
        m_relay.reset();
        m_farm.stop();
    }

    QString probeName() const { return m_home.filePath("probe.sock"); }

    // Starts the program with these arguments and extra environment, and its probe; does not
    // wait for anything to show.
    bool launchProgram(const QStringList& arguments = {},
                       const QMap<QString, QString>& extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        environment.insert("VN_CONFIG_DIR", m_farm.state.path());
        environment.insert("VORN_TEST_PROBE", probeName());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("VN_SUPERVISOR");
        // The feed's fixed ports, as on a supervisor host: the sandbox's own, unlike the test
        // seal's closed port.
        environment.remove("VORN_PROXY_PORT");
        environment.remove("VORN_PROXY_RECOVERY_PORT");
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            environment.insert(it.key(), it.value());
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.setStandardOutputFile(
            QDir(m_outputDir).filePath(QStringLiteral("program-%1.out").arg(++m_run)));
        m_program.start(qEnvironmentVariable("VORNUI_BIN"), arguments);
        if (!m_program.waitForStarted(kStepLimitMs))
            return false;
        m_probe = std::make_unique<Probe>(probeName());
        return true;
    }

    // Started: the window shows without a banner and the job list holds every job.
    bool startProgram(const QStringList& arguments = {},
                      const QMap<QString, QString>& extraEnvironment = {})
    {
        return launchProgram(arguments, extraEnvironment) && programShown();
    }

    // The launched program's window shows without a banner and its job list holds every job.
    bool programShown()
    {
        const QJsonObject window = m_probe->waitFor(
            query("window"),
            [](const QJsonObject& answer) {
                return answer.value("visible").toBool() &&
                       answer.value("banner").toString().isEmpty();
            },
            kStartLimitMs);
        if (!window.value("visible").toBool())
            return false;
        const int jobs = jobCount();
        return jobs > 0 && waitUntil([&] { return jobItems() == jobs; }, kStartLimitMs);
    }

    // Ends the program however it stands, a person's way having failed.
    void stopProgram()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(kStepLimitMs))
                m_program.kill();
            m_program.waitForFinished();
        }
        m_probe.reset();
    }

    // Ends the program as a person does: File, Exit.
    bool quitProgram()
    {
        if (!openMenuBarEntry("File") || !pickMenuEntry("Exit"))
            return false;
        if (!m_program.waitForFinished(kStartLimitMs))
            return false;
        m_probe.reset();
        return m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    }

    int jobCount() const { return m_farm.ask("result = len(" + kAllJobs + ")").toInt(-1); }

    QJsonObject jobTree(int depth = 1)
    {
        return m_probe->ask(query("tree", {{"in", kJobDock}, {"depth", depth}}));
    }
    int jobItems() { return jobTree().value("items").toInt(-1); }

    // The status group the list shows the job in, with two grouping levels.
    QString shownStatusOf(int id)
    {
        return groupKey(groupOf(jobTree(3).value("rows").toArray(), QString::number(id)));
    }

    // Ticks the farm until the job's status is one of those given.
    bool farmJobReaches(int id, const QStringList& statuses)
    {
        return waitUntil([&] {
            if (statuses.contains(m_farm.job(id).value("status").toString()))
                return true;
            m_farm.tick(1);
            return false;
        });
    }

    void snap(const QString& what)
    {
        const QString name = QStringLiteral("%1-%2-%3.png")
                                 .arg(m_step, 2, 10, QLatin1Char('0'))
                                 .arg(++m_shot)
                                 .arg(what);
        QVERIFY2(saveScreen(QDir(m_outputDir).filePath(name)), qPrintable(name));
    }

    // Brings a row into sight as a person does: unfolds the groups above it (click, then the
    // right arrow key) and turns the mouse wheel over the list. The row's last answer.
    QJsonObject revealRow(const QString& dock, const QString& column, const QString& text)
    {
        const QJsonObject rowQuery =
            query("row", {{"in", dock}, {"column", column}, {"text", text}});
        QJsonObject row = m_probe->waitFor(rowQuery, found);
        const QJsonObject view =
            m_probe->ask(query("widget", {{"in", dock}, {"class", "QTreeView"}}));
        for (int turn = 0; found(row) && !row.value("visible").toBool() && turn < 60; ++turn) {
            const QJsonObject folded = row.value("folded").toObject();
            const int y = folded.isEmpty() ? row.value("y").toInt() : folded.value("y").toInt();
            if (!folded.isEmpty() && folded.value("h").toInt() > 0 &&
                y >= view.value("y").toInt() &&
                y + folded.value("h").toInt() <=
                    view.value("y").toInt() + view.value("h").toInt()) {
                Input::click(folded);
                Input::key("Right");
            } else {
                Input::moveTo(view);
                Input::run({"click", y > view.value("y").toInt() ? "5" : "4"});
            }
            row = m_probe->ask(rowQuery);
        }
        return row;
    }

    // Brings the row into sight and clicks it, as a person picks it.
    bool pickRow(const QString& dock, const QString& column, const QString& text)
    {
        const QJsonObject row = revealRow(dock, column, text);
        if (!row.value("visible").toBool()) {
            qWarning("row %s not in sight: %s", qPrintable(text), qPrintable(compact(row)));
            return false;
        }
        return Input::click(row);
    }

    bool openMenuBarEntry(const QString& title)
    {
        const QJsonObject menu =
            entryNamed(m_probe->ask(query("window")).value("menus").toArray(), title);
        if (menu.isEmpty() || !Input::click(menu))
            return false;
        return found(m_probe->waitFor(query("popup"), found));
    }

    // Clicks the entry of the open popup (menu or combo box list); a submenu's entry leaves the
    // submenu open.
    bool pickMenuEntry(const QString& text)
    {
        const QJsonObject popup = m_probe->waitFor(query("popup"), [&](const QJsonObject& answer) {
            return !entryNamed(answer.value("entries").toArray(), text).isEmpty();
        });
        const QJsonObject entry = entryNamed(popup.value("entries").toArray(), text);
        if (entry.isEmpty() || !entry.value("enabled").toBool()) {
            qWarning("no enabled entry '%s' in %s", qPrintable(text), qPrintable(compact(popup)));
            return false;
        }
        if (!Input::click(entry))
            return false;
        if (entry.value("submenu").toBool())
            return true;
        // The popup closes once the entry is taken.
        return waitUntil([&] {
            const QJsonObject now = m_probe->ask(query("popup"));
            return !found(now) || now.value("class") != popup.value("class") ||
                   now.value("x") != popup.value("x") || now.value("y") != popup.value("y");
        });
    }

    bool pickPanel(const QString& panel)
    {
        return openMenuBarEntry("View") && pickMenuEntry("Panels") && pickMenuEntry(panel);
    }

    bool pickLayout(const QString& entry)
    {
        return openMenuBarEntry("View") && pickMenuEntry("Layout") && pickMenuEntry(entry);
    }

    QJsonObject waitForModal(const QString& title, int limitMs = kStepLimitMs)
    {
        return m_probe->waitFor(
            query("modal"),
            [&](const QJsonObject& answer) {
                return answer.value("title").toString() == title &&
                       answer.value("visible").toBool();
            },
            limitMs);
    }

    static QJsonObject control(const QJsonObject& modal, const QString& text,
                               const QString& className = QString())
    {
        for (const QJsonValue& value : modal.value("controls").toArray()) {
            const QJsonObject object = value.toObject();
            if ((text.isNull() || object.value("text").toString().remove('&') == text) &&
                (className.isEmpty() || object.value("class").toString() == className))
                return object;
        }
        return {};
    }

    // Picks a list row and opens its context menu with the right mouse button.
    bool openRowMenu(const QString& dock, const QString& column, const QString& text)
    {
        const QJsonObject row = revealRow(dock, column, text);
        if (!row.value("visible").toBool() || !Input::click(row, 1) || !Input::click(row, 3))
            return false;
        return found(m_probe->waitFor(query("popup"), found));
    }

    bool showTab(const QString& text)
    {
        const QJsonObject tab = m_probe->ask(query("tab", {{"text", text}}));
        if (!found(tab) || !Input::click(tab))
            return false;
        return m_probe
            ->waitFor(query("tab", {{"text", text}}),
                      [](const QJsonObject& answer) { return answer.value("current").toBool(); })
            .value("current")
            .toBool();
    }

    bool dockShown(const QString& name)
    {
        return dockNamed(m_probe->ask(query("window")), name).value("visible").toBool();
    }

    // Resizes the program's window as a window manager would, and waits until it has that size.
    bool resizeWindow(int width, int height)
    {
        if (!Input::run({"search", "--onlyvisible", "--name", "^Vorn", "windowsize",
                         QString::number(width), QString::number(height)}))
            return false;
        return waitUntil([&] {
            const QJsonObject window = m_probe->ask(query("window"));
            return window.value("w").toInt() == width && window.value("h").toInt() == height;
        });
    }

    bool waitForDock(const QString& name, bool shown)
    {
        return waitUntil([&] { return dockShown(name) == shown; });
    }

    // Ticks the farm a few frames at a time until the job has rendered to its end (a frame that
    // warned leaves it "warning").
    bool farmFinishes(int id, int ticksPerTurn = 5)
    {
        return waitUntil(
            [&] {
                const QString status = m_farm.job(id).value("status").toString();
                if (status == "complete" || status == "warning")
                    return true;
                m_farm.tick(ticksPerTurn);
                return false;
            },
            kStartLimitMs);
    }
};

} // namespace acceptance
