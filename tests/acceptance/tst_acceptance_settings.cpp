// Preferences at each level, with the central preference database in per-user mode: an account
// changes its own value in Preferences, an administrator saves submission defaults for the
// project and the studio from a form field's menu, a second account sees them, overrides the
// project's at its own level and cannot write the studio's, and Reset brings back the factory
// values. The program runs as two throw-away accounts of this machine, each logging in to the
// database as a role of its own name; making them needs root, as on CI.
// The real program against the stand-in farm, driven by real input events on its own X server,
// one test function per step, in order; a screenshot of every step lands in
// build/tests/acceptance/<run>/.
#include "ProgramSession.h"

#include "../preference/PreferenceTestCluster.h"

#include <QLocalSocket>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace acceptance;

namespace {

const QString kDatabase = QStringLiteral("tsm_acceptance");
// Accounts are named after the run's process, so a later run can tell the leftovers of a run
// that was killed before its clean-up.
const QString kAccountPrefix = QStringLiteral("vornacc");
const QString kShowLabels = QStringLiteral("UI_STATUS_BUTTON_SHOW_LABELS");
const QString kShowLabelsCaption = QStringLiteral("Show status labels");
const QString kSettingsDialog = QStringLiteral("Preferences");
const QString kSubmissionType = QStringLiteral("Command Line");
// The project's default may be overridden; the studio's is mandated.
const QString kProjectField = QStringLiteral("Account");
const QString kProjectValue = QStringLiteral("proj-lighting");
const QString kOwnValue = QStringLiteral("own-compositing");
const QString kStudioField = QStringLiteral("Range");
const QString kStudioValue = QStringLiteral("1-20");
const QString kLevelUser = QStringLiteral("User");
const QString kLevelProject = QStringLiteral("Project Defaults");
const QString kLevelStudio = QStringLiteral("Studio Defaults");
const QString kLevelFactory = QStringLiteral("Factory Defaults");

struct Account
{
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
    QString home;
    QString password;

    QString path(const QString& name) const { return QDir(home).filePath(name); }
};

bool ownedBy(const QString& path, const Account& account, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return ::chown(native.constData(), account.uid, account.gid) == 0 &&
           ::chmod(native.constData(), mode) == 0;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QString stripTags(QString text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag).trimmed();
}

// The database server listens outside the sandbox, on its socket folder; the program reaches it
// over TCP on the supervisor's host, as on a farm. The relay passes the bytes of each connection
// on to the server's socket, which only ever is a file of this machine.
class DatabaseRelay : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseRelay(QString socketPath)
        : m_socketPath(std::move(socketPath))
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~DatabaseRelay() override
    {
        QMetaObject::invokeMethod(this, "closeAll", Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // The port it listens on, or 0.
    quint16 open(const QString& address)
    {
        quint16 port = 0;
        QMetaObject::invokeMethod(this, "listen", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(quint16, port), Q_ARG(QString, address));
        return port;
    }

private slots:
    quint16 listen(const QString& address)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress(address), 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server->nextPendingConnection())
                pass(client);
        });
        return m_server->serverPort();
    }

    void closeAll()
    {
        delete m_server;
        m_server = nullptr;
        for (QObject* socket : std::as_const(m_sockets)) {
            socket->disconnect(this);
            delete socket;
        }
        m_sockets.clear();
    }

private:
    void pass(QTcpSocket* client)
    {
        auto* server = new QLocalSocket(this);
        client->setParent(this);
        m_sockets << client << server;
        const auto end = [this, client, server] {
            for (QObject* socket : {static_cast<QObject*>(client), static_cast<QObject*>(server)}) {
                if (!m_sockets.removeOne(socket))
                    continue;
                socket->disconnect(this);
                socket->deleteLater();
            }
        };
        connect(server, &QLocalSocket::connected, this, [=] {
            connect(client, &QTcpSocket::readyRead, this,
                    [=] { server->write(client->readAll()); });
            server->write(client->readAll());
        });
        connect(server, &QLocalSocket::readyRead, this, [=] { client->write(server->readAll()); });
        connect(client, &QTcpSocket::disconnected, this, end);
        connect(server, &QLocalSocket::disconnected, this, end);
        connect(server, &QLocalSocket::errorOccurred, this, end);
        server->connectToServer(m_socketPath);
    }

    QString m_socketPath;
    QTcpServer* m_server = nullptr;
    QList<QObject*> m_sockets;
    QThread m_thread;
};

} // namespace

class TestAcceptanceSettings : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    QString m_accountsRoot;
    Account m_administrator;
    Account m_user;
    QStringList m_madeAccounts;
    std::unique_ptr<DatabaseRelay> m_databaseRelay;
    QString m_supervisorHost;
    quint16 m_databasePort = 0;

    static QString pgSocketFolder() { return qEnvironmentVariable("PG_DIR"); }
    static int pgPort() { return qEnvironmentVariableIntValue("PG_TEST_PORT"); }

    // ---- accounts ------------------------------------------------------------------------------

    static bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

    // Accounts of earlier runs that ended before their clean-up.
    static void removeLeftoverAccounts()
    {
        static const QRegularExpression named(QStringLiteral("^%1(\\d+)[au]$").arg(kAccountPrefix));
        QStringList leftovers;
        setpwent();
        while (const passwd* entry = getpwent()) {
            const QRegularExpressionMatch match =
                named.match(QString::fromLocal8Bit(entry->pw_name));
            if (match.hasMatch() && !processAlive(pid_t(match.captured(1).toLongLong())))
                leftovers << match.captured(0);
        }
        endpwent();
        for (const QString& name : leftovers)
            runTool("userdel", {name});
        // Their folders, with settings files that hold their passwords.
        static const QRegularExpression folder(
            QStringLiteral("^%1-(\\d+)-\\w+$").arg(kAccountPrefix));
        const QDir temporary(QStringLiteral("/tmp"));
        for (const QString& name : temporary.entryList({kAccountPrefix + "-*"}, QDir::Dirs)) {
            const QRegularExpressionMatch match = folder.match(name);
            if (match.hasMatch() && !processAlive(pid_t(match.captured(1).toLongLong())))
                QDir(temporary.filePath(name)).removeRecursively();
        }
    }

    bool makeAccount(const QString& suffix, Account* account)
    {
        account->name = QStringLiteral("%1%2%3")
                            .arg(kAccountPrefix)
                            .arg(QCoreApplication::applicationPid())
                            .arg(suffix);
        if (runTool("useradd", {"--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin",
                                "--comment", "vornui acceptance run", account->name})
                .isNull())
            return false;
        m_madeAccounts << account->name;
        const passwd* entry = getpwnam(qPrintable(account->name));
        if (!entry)
            return false;
        account->uid = entry->pw_uid;
        account->gid = entry->pw_gid;
        account->home = QDir(m_accountsRoot).filePath(account->name);
        // Quotes, a blank and a percent sign: the password travels as data all the way.
        account->password = QStringLiteral("pw %1 'q\" 9%").arg(account->name);
        if (!QDir().mkpath(account->home) || !ownedBy(account->home, *account, 0700))
            return false;
        for (const char* folder : {".config", "runtime", "tmp", "vn"}) {
            const QString path = account->path(folder);
            if (!QDir().mkpath(path) || !ownedBy(path, *account, 0700))
                return false;
        }
        // The farm's client configuration, and this X server's cookie: files the account reads.
        const QString vnConf = account->path("vn/vn.conf");
        const QString cookie = account->path(".Xauthority");
        if (!QFile::copy(m_farm.state.filePath("vn.conf"), vnConf) ||
            !QFile::copy(qEnvironmentVariable("XAUTHORITY"), cookie) ||
            !ownedBy(vnConf, *account, 0600) || !ownedBy(cookie, *account, 0600))
            return false;
        // Central preferences through the account's own role, with its own password.
        const QJsonObject settings{{"TSM_VORN_PREFERENCES_PORT", m_databasePort},
                                   {"TSM_VORN_PREFERENCES_DATABASE", kDatabase},
                                   {"TSM_VORN_PREFERENCES_LOGIN", "account"},
                                   {"TSM_VORN_PREFERENCES_PASSWORD", account->password}};
        const QString settingsFile = account->path("settings.json");
        return writeFile(settingsFile, QJsonDocument(settings).toJson()) &&
               ownedBy(settingsFile, *account, 0600);
    }

    void removeAccounts()
    {
        for (const QString& name : std::as_const(m_madeAccounts))
            runTool("userdel", {name});
        m_madeAccounts.clear();
        if (!m_accountsRoot.isEmpty())
            QDir(m_accountsRoot).removeRecursively();
        m_accountsRoot.clear();
    }

    // The per-user database as its administrator sets it up: the first account administers it.
    bool setUpDatabase()
    {
        const QString passwords = QDir(m_accountsRoot).filePath("passwords");
        QByteArray lines;
        for (const Account* account : {&m_administrator, &m_user})
            lines += (account->name + ' ' + account->password + '\n').toUtf8();
        if (!writeFile(passwords, lines) || !QFile::setPermissions(passwords, QFile::ReadOwner))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", qEnvironmentVariable("PG_TEST_PASSWORD"));
        const QStringList arguments{
            QStringLiteral(VORNUI_SOURCE_DIR "/scripts/setup-preference-db.sh"),
            "--per-user",
            "-h",
            pgSocketFolder(),
            "-p",
            QString::number(pgPort()),
            "-U",
            "postgres",
            "-d",
            kDatabase,
            "-a",
            m_administrator.name,
            "-u",
            m_user.name,
            "-P",
            passwords};
        // Other suites set up their own databases on the same server: the shared groups may be
        // made by two at once, and the loser only needs to try again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!runTool("bash", arguments, environment, kStartLimitMs).isNull())
                return QFile::remove(passwords);
        }
        return false;
    }

    // ---- database ------------------------------------------------------------------------------

    // The server's superuser on its socket: what the rows really are.
    static QSqlDatabase inspector()
    {
        const QString name = QStringLiteral("settings-inspector");
        if (QSqlDatabase::contains(name))
            return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(pgSocketFolder());
        db.setPort(pgPort());
        db.setDatabaseName(kDatabase);
        db.setUserName(QStringLiteral("postgres"));
        db.setPassword(qEnvironmentVariable("PG_TEST_PASSWORD"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("SET search_path TO prefs, public"));
        return db;
    }

    // An account's own login, the way its program logs in: over TCP with its password.
    QSqlDatabase loginAs(const Account& account)
    {
        QSqlDatabase db = QSqlDatabase::contains(account.name)
                              ? QSqlDatabase::database(account.name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), account.name);
        db.setHostName(m_supervisorHost);
        db.setPort(m_databasePort);
        db.setDatabaseName(kDatabase);
        db.setUserName(account.name);
        db.setPassword(account.password);
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("SET search_path TO prefs, public"));
        return db;
    }

    // Rows changed, or -1 when the database refused the statement.
    static int changed(QSqlDatabase db, const QString& statement, const QVariantList& values)
    {
        QSqlQuery query(db);
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        return query.exec() ? query.numRowsAffected() : -1;
    }

    // The stored values of a key: level, user, value and mandate, by level then user.
    static QStringList storedValues(const QString& key)
    {
        QStringList values;
        for (const QVariantList& row : testcluster::rows(
                 QStringLiteral("SELECT level, \"user\", value, mandate FROM v_all_preferences "
                                "WHERE key = ? ORDER BY level_order, \"user\""),
                 {key}, inspector())) {
            QStringList cells;
            for (const QVariant& cell : row)
                cells << cell.toString();
            values << cells.join(QLatin1Char('|'));
        }
        return values;
    }

    // The key a form field saves its default under: the one the administrator's save added.
    static QString fieldKey(const QString& field)
    {
        const QList<QVariantList> found = testcluster::rows(
            QStringLiteral("SELECT key FROM preferences WHERE key LIKE ? ORDER BY key"),
            {QStringLiteral("%.") + field}, inspector());
        return found.size() == 1 ? found.first().value(0).toString() : QString();
    }

    // ---- the program as an account -------------------------------------------------------------

    bool launchAs(const Account& account)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> own{{"HOME", account.home},
                                         {"USER", account.name},
                                         {"LOGNAME", account.name},
                                         {"XDG_CONFIG_HOME", account.path(".config")},
                                         {"XDG_CONFIG_DIRS", account.path(".config/system")},
                                         {"XDG_DATA_HOME", account.path(".config/data")},
                                         {"XDG_CACHE_HOME", account.path(".config/cache")},
                                         {"XDG_STATE_HOME", account.path(".config/state")},
                                         {"XDG_RUNTIME_DIR", account.path("runtime")},
                                         {"TMPDIR", account.path("tmp")},
                                         {"XAUTHORITY", account.path(".Xauthority")},
                                         {"VN_CONFIG_DIR", account.path("vn")},
                                         {"VORN_TEST_PROBE", account.path("probe.sock")},
                                         {"QT_QPA_PLATFORM", "xcb"}};
        for (auto it = own.begin(); it != own.end(); ++it)
            environment.insert(it.key(), it.value());
        for (const char* name :
             {"VN_SUPERVISOR", "VORN_PROXY_PORT", "VORN_PROXY_RECOVERY_PORT", "PGHOST"})
            environment.remove(name);
        m_program.setProcessEnvironment(environment);
        m_program.setWorkingDirectory(account.home);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.setStandardOutputFile(
            QDir(m_outputDir).filePath(QStringLiteral("program-%1.out").arg(++m_run)));
        m_program.start("setpriv", {QStringLiteral("--reuid=%1").arg(account.uid),
                                    QStringLiteral("--regid=%1").arg(account.gid), "--init-groups",
                                    "--", qEnvironmentVariable("VORNUI_BIN"), "--config",
                                    account.path("settings.json")});
        if (!m_program.waitForStarted(kStepLimitMs))
            return false;
        m_probe = std::make_unique<Probe>(account.path("probe.sock"));
        return true;
    }

    // Started as the account: the window shows without a banner (the database answered and took
    // what was written) and the job list holds every job.
    bool startAs(const Account& account) { return launchAs(account) && programShown(); }

    // ---- what a person sees --------------------------------------------------------------------

    // The status buttons over the job list: their shown labels, all empty when labels are off.
    QStringList statusLabels()
    {
        QStringList labels;
        const QJsonArray buttons =
            m_probe->ask(query("widgets", {{"in", kJobDock}, {"class", "QToolButton"}}))
                .value("widgets")
                .toArray();
        for (const QJsonValue& button : buttons) {
            const QJsonObject object = button.toObject();
            if (object.value("name").toString().endsWith(QLatin1String("StatusButton")) &&
                object.value("visible").toBool())
                labels << object.value("text").toString();
        }
        return labels;
    }

    bool statusLabelsShown(bool shown)
    {
        return waitUntil([&] {
            const QStringList labels = statusLabels();
            if (labels.isEmpty())
                return false;
            for (const QString& label : labels) {
                if (label.isEmpty() == shown)
                    return false;
            }
            return true;
        });
    }

    // The editor on a caption's row: a person finds a field by the text in front of it.
    QJsonObject fieldBeside(const QString& in, const QString& caption, const QString& className)
    {
        const QJsonArray labels = m_probe->ask(query("widgets", {{"in", in}, {"class", "QLabel"}}))
                                      .value("widgets")
                                      .toArray();
        QJsonObject label;
        for (const QJsonValue& value : labels) {
            const QJsonObject object = value.toObject();
            if (object.value("visible").toBool() &&
                stripTags(object.value("text").toString()) == caption)
                label = object;
        }
        if (label.isEmpty())
            return {};
        const int middle = label.value("y").toInt() + label.value("h").toInt() / 2;
        const QJsonArray editors =
            m_probe->ask(query("widgets", {{"in", in}, {"class", className}}))
                .value("widgets")
                .toArray();
        for (const QJsonValue& value : editors) {
            const QJsonObject object = value.toObject();
            const int top = object.value("y").toInt();
            if (object.value("visible").toBool() && top <= middle &&
                middle < top + object.value("h").toInt())
                return object;
        }
        return {};
    }

    QJsonObject formField(const QString& caption)
    {
        return fieldBeside("SubmissionView", caption, "QLineEdit");
    }

    QJsonObject labelsCheckBox()
    {
        return fieldBeside("SettingsView", kShowLabelsCaption, "QCheckBox");
    }

    bool typeInto(const QJsonObject& field, const QString& text)
    {
        return Input::click(field) && Input::key("ctrl+a") && Input::key("BackSpace") &&
               Input::type(text) && waitUntil([&] {
                   return m_probe->ask(query("focus")).value("text").toString() == text;
               });
    }

    bool openForm()
    {
        return openMenuBarEntry("Submit") && pickMenuEntry(kSubmissionType) &&
               waitForModal(kSubmissionType).value("visible").toBool() &&
               waitUntil([&] { return !formField(kProjectField).isEmpty(); });
    }

    bool closeForm()
    {
        return Input::key("Escape") &&
               waitUntil([&] { return !found(m_probe->ask(query("modal"))); });
    }

    // The entry is there from the start, and enabled once the plugins are read.
    bool openPreferences()
    {
        const QString entry = QStringLiteral("Preferences...");
        if (!openMenuBarEntry("Edit"))
            return false;
        m_probe->waitFor(
            query("popup"),
            [&](const QJsonObject& answer) {
                return entryNamed(answer.value("entries").toArray(), entry)
                    .value("enabled")
                    .toBool();
            },
            kStartLimitMs);
        return pickMenuEntry(entry) && waitForModal(kSettingsDialog).value("visible").toBool() &&
               waitUntil([&] { return !labelsCheckBox().isEmpty(); });
    }

    bool closePreferences()
    {
        const QJsonObject close = control(m_probe->ask(query("modal")), "Close");
        // The dialog applies the preferences as it goes.
        return !close.isEmpty() && Input::click(close) &&
               waitUntil([&] { return !found(m_probe->ask(query("modal"))); }, kStartLimitMs);
    }

    // Right-click on a field, then down the menu's entries.
    bool pickFieldMenu(const QJsonObject& field, const QStringList& path)
    {
        if (field.isEmpty() || !Input::click(field, 3) ||
            !found(m_probe->waitFor(query("popup"), found)))
            return false;
        for (const QString& entry : path) {
            if (!pickMenuEntry(entry))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("the suite runs the program as throw-away accounts, which only root can make");
        QVERIFY2(!pgSocketFolder().isEmpty() && pgPort() > 0 &&
                     qEnvironmentVariableIsSet("PG_TEST_PASSWORD"),
                 "no test PostgreSQL: run the tests through scripts/run-tests.sh");
        removeLeftoverAccounts();
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        // The farm lets the program use central preferences.
        QVERIFY(m_farm.control({"supervisor_flags=0"}));

        m_supervisorHost = QStringLiteral("127.0.0.1");
        QFile vnConf(m_farm.state.filePath("vn.conf"));
        QVERIFY(vnConf.open(QIODevice::ReadOnly));
        static const QRegularExpression hostLine(
            QStringLiteral("^\\s*supervisor_host\\s*=\\s*(\\S+)"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch host = hostLine.match(QString::fromUtf8(vnConf.readAll()));
        if (host.hasMatch())
            m_supervisorHost = host.captured(1);
        m_databaseRelay = std::make_unique<DatabaseRelay>(
            QDir(pgSocketFolder()).filePath(QStringLiteral(".s.PGSQL.%1").arg(pgPort())));
        m_databasePort = m_databaseRelay->open(m_supervisorHost);
        QVERIFY2(m_databasePort > 0, qPrintable(m_supervisorHost));

        // Not below this run's temporary folder, which only root may enter.
        QByteArray root = QFile::encodeName(QStringLiteral("/tmp/%1-%2-XXXXXX")
                                                .arg(kAccountPrefix)
                                                .arg(QCoreApplication::applicationPid()));
        m_accountsRoot = QFile::decodeName(::mkdtemp(root.data()));
        QVERIFY(!m_accountsRoot.isEmpty());
        QVERIFY(::chmod(root.constData(), 0711) == 0);
        QVERIFY(makeAccount("a", &m_administrator));
        QVERIFY(makeAccount("u", &m_user));
        QVERIFY2(setUpDatabase(), "the per-user preference database was not set up");
        QVERIFY2(inspector().isOpen(), qPrintable(inspector().lastError().text()));
        // The farm's administrator; the second account keeps the farm's default rights.
        QVERIFY(m_farm.control({QStringLiteral("users.%1=0x7FFFFFFF").arg(m_administrator.name)}));
        QVERIFY2(startAs(m_administrator), "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase()
    {
        tearDown();
        m_databaseRelay.reset();
        {
            const QStringList connections = QSqlDatabase::connectionNames();
            for (const QString& name : connections)
                QSqlDatabase::database(name, false).close();
        }
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
        removeAccounts();
    }

    // As the account: Edit > Preferences..., check "Show status labels", close. The status
    // buttons over the job list show their labels at once, and the account's own row holds the
    // value while everybody's factory value stays.
    void accountChangesItsPreference()
    {
        QVERIFY(statusLabelsShown(false));
        QVERIFY(openPreferences());
        const QJsonObject box = labelsCheckBox();
        QVERIFY2(!box.value("checked").toBool(), qPrintable(compact(box)));
        QVERIFY(Input::click(box));
        QVERIFY(waitUntil([&] { return labelsCheckBox().value("checked").toBool(); }));
        snap("checked");
        QVERIFY(closePreferences());
        QVERIFY(statusLabelsShown(true));
        QCOMPARE(
            storedValues(kShowLabels),
            QStringList({QStringLiteral("%1|!all|false|0").arg(kLevelFactory),
                         QStringLiteral("%1|%2|true|0").arg(kLevelUser, m_administrator.name)}));
    }

    // File > Exit and back: the labels show from the start.
    void ownValueKeptAfterRestart()
    {
        QVERIFY(quitProgram());
        QVERIFY2(startAs(m_administrator), "the program did not come back");
        QVERIFY(statusLabelsShown(true));
        QVERIFY(openPreferences());
        QVERIFY(labelsCheckBox().value("checked").toBool());
        snap("preferences");
        QVERIFY(closePreferences());
    }

    // As an administrator: a form field's menu saves its value for everybody at "Project
    // Defaults", overridable: the field stays editable.
    void administratorSavesProjectDefault()
    {
        QVERIFY(openForm());
        QVERIFY(typeInto(formField(kProjectField), kProjectValue));
        QVERIFY(pickFieldMenu(formField(kProjectField),
                              {"Save default", kLevelProject, "Overridable"}));
        QVERIFY(waitUntil([&] { return !fieldKey(kProjectField).isEmpty(); }));
        QCOMPARE(storedValues(fieldKey(kProjectField)),
                 QStringList{QStringLiteral("%1|!all|%2|0").arg(kLevelProject, kProjectValue)});
        QVERIFY(formField(kProjectField).value("enabled").toBool());
    }

    // ... and another at "Studio Defaults", mandated: the field locks at once. The form opened
    // again starts from the project's value.
    void administratorMandatesStudioDefault()
    {
        QVERIFY(openForm());
        QCOMPARE(formField(kProjectField).value("text").toString(), kProjectValue);
        QVERIFY(typeInto(formField(kStudioField), kStudioValue));
        QVERIFY(pickFieldMenu(formField(kStudioField), {"Save default", kLevelStudio, "Mandated"}));
        QVERIFY(waitUntil([&] { return !formField(kStudioField).value("enabled").toBool(); }));
        QVERIFY(!fieldKey(kStudioField).isEmpty());
        QCOMPARE(storedValues(fieldKey(kStudioField)),
                 QStringList{QStringLiteral("%1|!all|%2|1").arg(kLevelStudio, kStudioValue)});
    }

    // A second account opens the same form: the studio's value read-only, the project's as the
    // field's default. The field has no menu of its own for a user: a right click gets the
    // form's, which saves for the user alone.
    void secondAccountSeesTheLevels()
    {
        QVERIFY(quitProgram());
        QVERIFY2(startAs(m_user), "the program did not start as the second account");
        // Its own preferences are its own: nobody's label setting reaches it.
        QVERIFY(statusLabelsShown(false));
        QVERIFY(openForm());
        const QJsonObject studio = formField(kStudioField);
        QCOMPARE(studio.value("text").toString(), kStudioValue);
        QVERIFY2(!studio.value("enabled").toBool(), qPrintable(compact(studio)));
        const QJsonObject project = formField(kProjectField);
        QCOMPARE(project.value("text").toString(), kProjectValue);
        QVERIFY(project.value("enabled").toBool());
        QVERIFY(Input::click(project, 3));
        const QJsonObject menu = m_probe->waitFor(query("popup"), found);
        const QJsonArray entries = menu.value("entries").toArray();
        QVERIFY2(!entryNamed(entries, "Save page defaults").value("submenu").toBool(true),
                 qPrintable(compact(menu)));
        QVERIFY(entryNamed(entries, "Save default").isEmpty());
        snap("menu");
    }

    // It saves the page's values as its own, the project's field changed: its own rows at the
    // user level, everybody's rows as they were; the form opened again starts from its own
    // value and still holds the studio's, read-only.
    void secondAccountOverridesTheProjectValue()
    {
        QVERIFY(openForm());
        const QString key = fieldKey(kProjectField);
        const QString studioKey = fieldKey(kStudioField);
        QVERIFY(typeInto(formField(kProjectField), kOwnValue));
        QVERIFY(pickFieldMenu(formField(kProjectField), {"Save page defaults"}));
        const QStringList expected{
            QStringLiteral("%1|!all|%2|0").arg(kLevelProject, kProjectValue),
            QStringLiteral("%1|%2|%3|0").arg(kLevelUser, m_user.name, kOwnValue)};
        QVERIFY(waitUntil([&] { return storedValues(key) == expected; }));
        QCOMPARE(storedValues(studioKey).value(0),
                 QStringLiteral("%1|!all|%2|1").arg(kLevelStudio, kStudioValue));
        QVERIFY(closeForm());
        QVERIFY(openForm());
        QCOMPARE(formField(kProjectField).value("text").toString(), kOwnValue);
        const QJsonObject studio = formField(kStudioField);
        QCOMPARE(studio.value("text").toString(), kStudioValue);
        QVERIFY2(!studio.value("enabled").toBool(), qPrintable(compact(studio)));
    }

    // Its own login may not change, add or remove the studio's row: the database refuses, and
    // the rows stay as the administrator left them.
    void secondAccountCannotWriteTheStudioRow()
    {
        const QString key = fieldKey(kStudioField);
        const QStringList before = storedValues(key);
        QSqlDatabase login = loginAs(m_user);
        QVERIFY2(login.isOpen(), qPrintable(login.lastError().text()));
        const QString studioRow = QStringLiteral(
            "preference = (SELECT id FROM preferences WHERE key = ?) AND \"user\" = '!all' "
            "AND level = (SELECT id FROM levels WHERE name = ?)");
        QCOMPARE(changed(login,
                         QStringLiteral("UPDATE preference_values SET value = '1-999', mandate = 0 "
                                        "WHERE ") +
                             studioRow,
                         {key, kLevelStudio}),
                 0);
        QCOMPARE(changed(login, QStringLiteral("DELETE FROM preference_values WHERE ") + studioRow,
                         {key, kLevelStudio}),
                 0);
        QCOMPARE(changed(login,
                         QStringLiteral("INSERT INTO preference_values (preference, level, "
                                        "\"user\", version, value, mandate) VALUES ((SELECT id "
                                        "FROM preferences WHERE key = ?), (SELECT id FROM levels "
                                        "WHERE name = ?), '!all', 1, '1-999', 1)"),
                         {key, kLevelStudio}),
                 -1);
        // Nor its own row dressed as the studio's level.
        QCOMPARE(changed(login,
                         QStringLiteral("UPDATE preference_values SET level = (SELECT id FROM "
                                        "levels WHERE name = ?) WHERE \"user\" = ?"),
                         {kLevelStudio, m_user.name}),
                 -1);
        QCOMPARE(storedValues(key), before);
        QCOMPARE(before.value(0), QStringLiteral("%1|!all|%2|1").arg(kLevelStudio, kStudioValue));
        login.close();
    }

    // Back as the first account: Reset in Preferences, confirmed, brings every value of the
    // account back to the factory default, on screen and in its rows.
    void resetReturnsToFactoryDefaults()
    {
        QVERIFY(quitProgram());
        QVERIFY2(startAs(m_administrator), "the program did not come back");
        QVERIFY(statusLabelsShown(true));
        QVERIFY(openPreferences());
        const QJsonObject reset = control(m_probe->ask(query("modal")), "Reset");
        QVERIFY(Input::click(reset));
        const QJsonObject question = waitForModal("Reset all preferences?");
        QVERIFY2(question.value("visible").toBool(), qPrintable(compact(question)));
        QVERIFY(Input::click(control(question, "Yes")));
        QVERIFY(waitForModal(kSettingsDialog).value("visible").toBool());
        QVERIFY(waitUntil([&] { return !labelsCheckBox().value("checked").toBool(); }));
        snap("reset");
        QVERIFY(closePreferences());
        QVERIFY(statusLabelsShown(false));
        // No value of the account differs from everybody's factory value of its key.
        const QList<QVariantList> differing = testcluster::rows(
            QStringLiteral("SELECT own.key, own.value, factory.value FROM v_all_preferences own "
                           "LEFT JOIN v_all_preferences factory ON factory.key = own.key "
                           "AND factory.level = ? AND factory.\"user\" = '!all' "
                           "WHERE own.\"user\" = ? AND own.level = ? "
                           "AND own.value IS DISTINCT FROM factory.value"),
            {kLevelFactory, m_administrator.name, kLevelUser}, inspector());
        QStringList differingKeys;
        for (const QVariantList& row : differing)
            differingKeys << QVariant(row).toStringList().join(QLatin1Char('|'));
        QVERIFY2(differing.isEmpty(), qPrintable(differingKeys.join(", ")));
        const QStringList labels = storedValues(kShowLabels);
        QVERIFY2(
            !labels.contains(QStringLiteral("%1|%2|true|0").arg(kLevelUser, m_administrator.name)),
            qPrintable(labels.join(", ")));
    }
};

QTEST_MAIN(TestAcceptanceSettings)
#include "tst_acceptance_settings.moc"
