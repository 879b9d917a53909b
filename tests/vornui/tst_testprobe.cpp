// The test probe's socket path: it never replaces a file that is not its own socket.
#include "testhooks/TestProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether a probe answers a query on the path.
bool probeAnswers(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("{\"q\":\"focus\"}\n");
    // The probe serves from this thread's event loop.
    QDeadlineTimer deadline(10000);
    while (!socket.canReadLine() && !deadline.hasExpired())
        QTest::qWait(10);
    return QJsonDocument::fromJson(socket.readLine()).object().contains("found");
}

// A socket file nobody listens on, as a probe that was killed leaves it.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    qstrncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestTestProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    void startAt(const QString& path)
    {
        qputenv("VORN_TEST_PROBE", QFile::encodeName(path));
        app::TestProbe::startFromEnvironment();
        qunsetenv("VORN_TEST_PROBE");
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // A file, a link to a file and a link to nowhere stay as they are; the probe does not start.
    void refusesWhatIsNotItsSocket_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("socket in use") << "live";
    }

    void refusesWhatIsNotItsSocket()
    {
        QFETCH(QString, kind);
        const QString path = m_folder.filePath(kind);
        const QString target = m_folder.filePath(kind + ".target");
        QFile file(kind == "file" ? path : target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        if (kind == "link")
            QVERIFY(QFile::link(target, path));
        if (kind == "dangling")
            QVERIFY(QFile::link(m_folder.filePath("nowhere"), path));
        QLocalServer other;
        if (kind == "live")
            QVERIFY(other.listen(path));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Test probe: "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Test probe: cannot listen"));
        startAt(path);

        if (kind == "live") {
            QVERIFY(QFileInfo(path).exists());
            QLocalSocket socket;
            socket.connectToServer(path);
            QVERIFY(socket.waitForConnected(5000));
            QVERIFY(other.waitForNewConnection(5000));
            return;
        }
        const QFileInfo info(path);
        QCOMPARE(info.isSymLink(), kind != "file");
        QVERIFY(!QFileInfo::exists(m_folder.filePath("nowhere")));
        QFile kept(kind == "file" ? path : target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
    }

    // A free path, and a socket of this account that a probe left behind, serve queries.
    void listensOnAFreeOrStalePath()
    {
        const QString fresh = m_folder.filePath("fresh");
        startAt(fresh);
        QVERIFY(probeAnswers(fresh));

        const QString stale = m_folder.filePath("stale");
        QVERIFY(leaveStaleSocket(stale));
        startAt(stale);
        QVERIFY(probeAnswers(stale));
    }
};

QTEST_MAIN(TestTestProbe)
#include "tst_testprobe.moc"
