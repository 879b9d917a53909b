// What the acceptance steps stand on: the stand-in farm as its own process, a relay in front of
// its live feed, the program as its own process on this test's X server, the program's read-only
// probe, and input events through xdotool. Every wait is for a condition, with a generous limit.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

namespace acceptance {

// Limits, not delays: a 2-core machine running other suites may need them all.
constexpr int kStartLimitMs = 120000;
constexpr int kStepLimitMs = 30000;
constexpr int kPollMs = 100;

// Polls until the condition holds or the limit passes; the event loop runs in between.
inline bool waitUntil(const std::function<bool()>& condition, int limitMs = kStepLimitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > limitMs)
            return condition();
        QTest::qWait(kPollMs);
    }
    return true;
}

inline QString compact(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

// Runs a program to its end; its standard output, or an empty text after a failure.
inline QString
runTool(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        int limitMs = kStepLimitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s timed out", qPrintable(program));
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return QString();
    }
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Empty but not null: the run succeeded.
    return output.isNull() ? QStringLiteral("") : output;
}

// ---------------------------------------------------------------------------------------------
// The stand-in farm on free ports, with a manual clock: time passes only when a step says so.
class Farm
{
public:
    QTemporaryDir state;
    QJsonObject ports;

    ~Farm() { stop(); }

    bool start()
    {
        return run({"--port", "0", "--worker-port", "0", "--proxy-port", "0", "--recovery-port",
                    "0", "--reset"});
    }

    // Back on the ports it had, with the jobs it had when it stopped.
    bool restart()
    {
        const auto number = [this](const char* name) {
            return QString::number(port(name));
        };
        return run({"--port", number("supervisor"), "--worker-port", number("worker"),
                    "--proxy-port", number("proxy"), "--recovery-port", number("recovery")});
    }

private:
    bool run(const QStringList& portArguments)
    {
        const QString portsFile = state.filePath("ports.json");
        QFile::remove(portsFile);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(state.filePath("farm.out"), QIODevice::Append);
        m_process.start(qEnvironmentVariable("VORNFARM_BIN"),
                        QStringList{"--demo", "--tick-ms", "0", "--worker-names", "quad",
                                    "--state-dir", state.path(), "--ports-file", portsFile} +
                            portArguments);
        if (!waitUntil([&] { return QFile::exists(portsFile) || !isRunning(); }, kStartLimitMs))
            return false;
        QFile file(portsFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        ports = QJsonDocument::fromJson(file.readAll()).object();
        return port("supervisor") > 0 && port("proxy") > 0 && port("recovery") > 0;
    }

public:
    void stop()
    {
        if (!isRunning())
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kStepLimitMs))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    quint16 port(const char* name) const { return quint16(ports.value(name).toInt()); }

    // Switches and actions at run time ("tick=3").
    bool control(const QStringList& settings) const
    {
        return !runTool(qEnvironmentVariable("VORNFARM_BIN"),
                        QStringList{"ctl", "--port", QString::number(port("supervisor"))} +
                            settings)
                    .isNull();
    }
    bool tick(int count) const { return control({QStringLiteral("tick=%1").arg(count)}); }

    // The farm's own answer through its Python API: the script leaves its answer in `result`.
    QJsonValue ask(const QString& script) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VN_CONFIG_DIR", state.path());
        environment.remove("VN_SUPERVISOR");
        const QString program =
            QStringLiteral("import json, vn\n%1\nprint(json.dumps(result))\n").arg(script);
        const QString output = runTool("python3", {"-c", program}, environment);
        const QString last = output.trimmed().section('\n', -1);
        return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(last).toUtf8()).array().at(0);
    }

    QJsonObject job(int id) const
    {
        return ask(QStringLiteral("result = dict(vn.jobinfo(id=%1)[0])").arg(id)).toObject();
    }

private:
    QProcess m_process;
};

// ---------------------------------------------------------------------------------------------
// The program reaches the feed on fixed ports of the supervisor's host. The relay listens there
// and passes every byte to the farm's feed on its free ports; closing it takes the feed away
// while the supervisor stays up, as when the feed's daemon stops.
class FeedRelay : public QObject
{
    Q_OBJECT

public:
    FeedRelay(QList<QPair<quint16, quint16>> routes)
        : m_routes(std::move(routes))
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~FeedRelay() override
    {
        QMetaObject::invokeMethod(this, "closeAll", Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool open()
    {
        bool opened = false;
        QMetaObject::invokeMethod(this, "openAll", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(bool, opened));
        return opened;
    }
    void close() { QMetaObject::invokeMethod(this, "closeAll", Qt::BlockingQueuedConnection); }

private slots:
    bool openAll()
    {
        for (const auto& route : m_routes) {
            auto* server = new QTcpServer(this);
            if (!server->listen(QHostAddress::LocalHost, route.first)) {
                qWarning("relay: cannot listen on %u: %s", route.first,
                         qPrintable(server->errorString()));
                delete server;
                closeAll();
                return false;
            }
            const quint16 target = route.second;
            connect(server, &QTcpServer::newConnection, this, [this, server, target] {
                while (QTcpSocket* client = server->nextPendingConnection())
                    pass(client, target);
            });
            m_servers.append(server);
        }
        return true;
    }

    void closeAll()
    {
        qDeleteAll(m_servers);
        m_servers.clear();
        const auto sockets = m_sockets;
        m_sockets.clear();
        for (QTcpSocket* socket : sockets) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }

private:
    void pass(QTcpSocket* client, quint16 target)
    {
        auto* farm = new QTcpSocket(this);
        m_sockets << client << farm;
        client->setParent(this);
        const auto pipe = [](QTcpSocket* from, QTcpSocket* to) {
            to->write(from->readAll());
        };
        const auto end = [this, client, farm] {
            for (QTcpSocket* socket : {client, farm}) {
                if (!m_sockets.removeOne(socket))
                    continue;
                socket->disconnect(this);
                socket->disconnectFromHost();
                socket->deleteLater();
            }
        };
        // Bytes of the client wait in its buffer until the farm's side is connected.
        connect(farm, &QTcpSocket::connected, this, [=] {
            connect(client, &QTcpSocket::readyRead, this, [=] { pipe(client, farm); });
            pipe(client, farm);
        });
        connect(farm, &QTcpSocket::readyRead, this, [=] { pipe(farm, client); });
        connect(client, &QTcpSocket::disconnected, this, end);
        connect(farm, &QTcpSocket::disconnected, this, end);
        connect(farm, &QTcpSocket::errorOccurred, this, end);
        farm->connectToHost(QHostAddress::LocalHost, target);
    }

    QList<QPair<quint16, quint16>> m_routes;
    QList<QTcpServer*> m_servers;
    QList<QTcpSocket*> m_sockets;
    QThread m_thread;
};

// ---------------------------------------------------------------------------------------------
// The program's read-only probe: one JSON query, one JSON answer.
class Probe
{
public:
    explicit Probe(QString name)
        : m_name(std::move(name))
    {
    }

    QJsonObject ask(const QJsonObject& query)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToServer(m_name);
            if (!m_socket.waitForConnected(2000))
                return {{"found", false}, {"error", "probe not reachable"}};
        }
        m_socket.write(QJsonDocument(query).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QElapsedTimer waited;
        waited.start();
        while (!m_socket.canReadLine() && waited.elapsed() < kStepLimitMs) {
            if (!m_socket.waitForReadyRead(1000) &&
                m_socket.state() != QLocalSocket::ConnectedState)
                return {{"found", false}, {"error", "probe went away"}};
        }
        if (!m_socket.canReadLine())
            return {{"found", false}, {"error", "probe did not answer"}};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    // Asks until the answer satisfies the condition; the last answer either way.
    QJsonObject waitFor(const QJsonObject& query,
                        const std::function<bool(const QJsonObject&)>& condition,
                        int limitMs = kStepLimitMs)
    {
        QJsonObject answer;
        waitUntil(
            [&] {
                answer = ask(query);
                return condition(answer);
            },
            limitMs);
        return answer;
    }

    void reset() { m_socket.abort(); }

private:
    QString m_name;
    QLocalSocket m_socket;
};

// ---------------------------------------------------------------------------------------------
// Input events as a person makes them, on the X server of the test.
class Input
{
public:
    static bool run(const QStringList& arguments)
    {
        return !runTool("xdotool", arguments).isNull();
    }

    static QPoint centre(const QJsonObject& rect)
    {
        return {rect.value("x").toInt() + rect.value("w").toInt() / 2,
                rect.value("y").toInt() + rect.value("h").toInt() / 2};
    }

    static bool click(const QJsonObject& rect, int button = 1)
    {
        return clickAt(centre(rect), button);
    }

    static bool clickAt(const QPoint& point, int button = 1)
    {
        return run({"mousemove", QString::number(point.x()), QString::number(point.y()), "click",
                    QString::number(button)});
    }

    static bool moveTo(const QJsonObject& rect)
    {
        const QPoint point = centre(rect);
        return run({"mousemove", QString::number(point.x()), QString::number(point.y())});
    }

    static bool type(const QString& text) { return run({"type", "--delay", "40", text}); }
    static bool key(const QString& keys) { return run({"key", keys}); }
};

// Takes the whole screen of the test's X server.
inline bool saveScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(path);
}

} // namespace acceptance
