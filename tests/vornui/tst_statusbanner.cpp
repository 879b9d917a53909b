// The status banner on its own: a bare status bar, no main window.
#include "ui/window/StatusBanner.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

// Stands in for the supervisor proxy client: the same two signals, emitted from its own thread.
class FeedClient : public QObject
{
    Q_OBJECT

signals:
    void connected();
    void disconnected();
};

class TestStatusBanner : public QObject
{
    Q_OBJECT

private:
    QStatusBar* m_bar = nullptr;
    QWidget* m_host = nullptr;
    ui::window::StatusBanner* m_banner = nullptr;

    int labels() const { return m_bar->findChildren<QLabel*>().size(); }
    int buttons() const { return m_bar->findChildren<QPushButton*>().size(); }

private slots:
    void init()
    {
        m_host = new QWidget;
        m_bar = new QStatusBar(m_host);
        m_banner = new ui::window::StatusBanner(m_bar, m_host, m_host);
        m_host->show();
    }
    void cleanup() { delete m_host; }

    // Each step: a banner shown ("show:<title>" with details, "plain:<title>" without), the
    // feed lost or back, or a clear; then what the bar shows.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttonCount");
        const QString proxy = ui::window::StatusBanner::proxyTitle();
        QTest::newRow("lost feed") << QStringList{"lost"} << proxy << 1;
        QTest::newRow("lost twice, one banner") << QStringList{"lost", "lost"} << proxy << 1;
        QTest::newRow("feed back") << QStringList{"lost", "back"} << QString() << 0;
        QTest::newRow("feed back leaves another banner")
            << QStringList{"plain:Local preferences", "back"} << "Local preferences" << 0;
        QTest::newRow("lost feed replaces another")
            << QStringList{"show:Local preferences", "lost"} << proxy << 1;
        QTest::newRow("another replaces the lost feed")
            << QStringList{"lost", "plain:Other"} << "Other" << 0;
        QTest::newRow("cleared") << QStringList{"show:A", "clear"} << QString() << 0;
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(int, buttonCount);
        for (const QString& step : steps) {
            if (step == QLatin1String("lost"))
                m_banner->setProxyConnected(false);
            else if (step == QLatin1String("back"))
                m_banner->setProxyConnected(true);
            else if (step == QLatin1String("clear"))
                m_banner->clear();
            else if (step.startsWith(QLatin1String("show:")))
                m_banner->show(step.mid(5), QStringLiteral("details"));
            else
                m_banner->show(step.mid(6), QString());
        }
        QCOMPARE(m_banner->text(), text);
        QCOMPARE(labels(), text.isEmpty() ? 0 : 1);
        QCOMPARE(buttons(), buttonCount);
        QCOMPARE(m_bar->styleSheet().isEmpty(), text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(m_bar->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    }

    // The client signals from its own thread; the banner follows on the GUI thread, and a
    // second follow does not double the connections.
    void followsAClientOnAnotherThread()
    {
        FeedClient client;
        QThread thread;
        thread.start();
        client.moveToThread(&thread);
        QVERIFY(m_banner->followProxyClient(&client));
        QVERIFY(m_banner->followProxyClient(&client));
        QMetaObject::invokeMethod(&client, [&client] { emit client.disconnected(); });
        QTRY_COMPARE(m_banner->text(), ui::window::StatusBanner::proxyTitle());
        QCOMPARE(labels(), 1);
        QMetaObject::invokeMethod(&client, [&client] { emit client.connected(); });
        QTRY_VERIFY(m_banner->text().isEmpty());
        client.moveToThread(QThread::currentThread());
        thread.quit();
        thread.wait();
    }

    void clientWithoutTheSignalsIsRefused()
    {
        QObject plain;
        QVERIFY(!m_banner->followProxyClient(&plain));
    }

    // The bar may go before the banner (the window's status bar is replaced or destroyed).
    void barGoneFirst()
    {
        m_banner->show(QStringLiteral("A"), QStringLiteral("why"));
        delete m_bar;
        m_banner->clear();
        m_banner->show(QStringLiteral("B"), QString());
        QVERIFY(m_banner->text().isEmpty()); // nothing shows without a bar
    }
};

QTEST_MAIN(TestStatusBanner)
#include "tst_statusbanner.moc"
