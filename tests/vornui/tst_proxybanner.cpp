/*
 * Drives a real main window through lost and restored proxy connections, unsaved preferences and
 * other warnings, and checks what its status bar shows afterwards. A banner is one label, with a
 * button beside it when there are details to show, and a new banner replaces the one before it. An
 * event that ends a warning takes away only its own banner. Most cases call the window directly;
 * the later ones connect it to a FeedClient and let the event loop carry the signals. Each case
 * runs on a fresh window.
 */
#include "config/ICentralStore.h"
#include "preference/CentralStore.h"
#include "ui/VornUIMainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <thread>

// Stands in for the supervisor proxy client: the same two signals, emitted from its own thread.
class FeedClient : public QObject
{
    Q_OBJECT

public:
    // receivers() is protected in QObject, so the count of connections to disconnected() has to be
    // exposed from inside the class.
    int followers() const { return receivers(SIGNAL(disconnected())); }

signals:
    // followProxyClient accepts any QObject and finds these signals by their text at run time, so
    // renaming one here would make it refuse the client.
    void connected();
    void disconnected();
};

// The status-bar banner of a lost proxy feed and of other warnings.
class TestProxyBanner : public QObject
{
    Q_OBJECT

private:
    // Created by init() and deleted by cleanup() around every test function. A case that deletes
    // the window itself must set this to null, so that the delete in cleanup() does nothing.
    ui::VornUIMainWindow* m_window = nullptr;

    // Searches the status bar's whole child tree, hidden widgets included. A banner that was
    // merely hidden, or left for deleteLater(), would still be counted by the checks that follow a
    // removal directly.
    QList<QLabel*> labels() const { return m_window->statusBar()->findChildren<QLabel*>(); }
    QList<QPushButton*> buttons() const
    {
        return m_window->statusBar()->findChildren<QPushButton*>();
    }

private slots:
    void init()
    {
        m_window = new ui::VornUIMainWindow;
        m_window->show();
    }
    void cleanup() { delete m_window; }

    void disconnectionShowsTheProxyBanner()
    {
        m_window->setProxyConnected(false);
        QCOMPARE(labels().size(), 1);
        QCOMPARE(labels().first()->text(), QStringLiteral("Disconnected from supervisor proxy"));
        QCOMPARE(buttons().size(), 1);
        QCOMPARE(buttons().first()->text(), QStringLiteral("More Info"));
        QCOMPARE(m_window->statusBar()->styleSheet(),
                 QStringLiteral("color: #000000; background-color: #FF0000;"));
        QCOMPARE(m_window->bannerText(), ui::VornUIMainWindow::proxyBannerTitle());

        // No events are processed between this call and the checks, so label, button, colours and
        // text must all be gone by the time it returns.
        m_window->setProxyConnected(true);
        QVERIFY(labels().isEmpty());
        QVERIFY(buttons().isEmpty());
        QVERIFY(m_window->statusBar()->styleSheet().isEmpty());
        QVERIFY(m_window->bannerText().isEmpty());
    }

    void twoDisconnectionsLeaveOneBanner()
    {
        m_window->setProxyConnected(false);
        m_window->setProxyConnected(false);
        QCOMPARE(labels().size(), 1);
        QCOMPARE(buttons().size(), 1);
    }

    void connectionLeavesOtherBanners()
    {
        // Empty details mean that no button is offered.
        m_window->showErrorBanner(QStringLiteral("Using local preferences"), QString());
        QCOMPARE(labels().size(), 1);
        QVERIFY(buttons().isEmpty());
        m_window->setProxyConnected(true);
        QCOMPARE(labels().size(), 1);
        QCOMPARE(m_window->bannerText(), QStringLiteral("Using local preferences"));
    }

    void proxyBannerReplacesAnotherForGood()
    {
        m_window->showErrorBanner(QStringLiteral("Using local preferences"), QStringLiteral("why"));
        // The earlier warning is discarded, not stacked: when the proxy returns, the bar ends up
        // empty instead of showing the preferences text again.
        m_window->setProxyConnected(false);
        QCOMPARE(labels().size(), 1);
        QCOMPARE(labels().first()->text(), ui::VornUIMainWindow::proxyBannerTitle());
        m_window->setProxyConnected(true);
        QVERIFY(labels().isEmpty());
        QVERIFY(m_window->bannerText().isEmpty());
    }

    // A preference the central store did not save shows until a retry saves it.
    void unsavedPreferenceShowsUntilSaved()
    {
        // The order matters: a store has to be registered before instance() can return it, and the
        // window has to follow its writes before a failure is reported.
        preference::registerCentralStore();
        config::ICentralStore* store = config::ICentralStore::instance();
        QVERIFY(store);
        m_window->followCentralStoreWrites();
        const QString message =
            QStringLiteral("The central preference store did not save 'UI_FONT_SIZE'.");
        store->reportWriteFailed(message);
        QCOMPARE(labels().size(), 1);
        QCOMPARE(m_window->bannerText(), ui::VornUIMainWindow::unsavedPreferenceBannerTitle());
        QVERIFY(
            m_window->statusBar()->grab().save(QDir::temp().filePath("vornui-unsaved-banner.png")));

        QString shownText;
        // The click below does not return until the message box closes, so the code that reads and
        // accepts the box must be queued beforehand. It then runs inside the box's own event loop.
        // If no box is up, shownText stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shownText = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(buttons().first(), Qt::LeftButton);
        QCOMPARE(shownText, message);

        // Another warning stays when the retry goes through; this one goes.
        store->reportWriteRetried();
        QVERIFY(labels().isEmpty());
        store->reportWriteFailed(message);
        // The proxy banner displaces the unsaved-preference one, so the retry that follows finds a
        // foreign banner and must leave it alone.
        m_window->setProxyConnected(false);
        store->reportWriteRetried();
        QCOMPARE(m_window->bannerText(), ui::VornUIMainWindow::proxyBannerTitle());
        // The registration is global to the process, so it is withdrawn here for the test
        // functions that run later.
        config::ICentralStore::registerStore(nullptr);
    }

    void bannerTitleIsPlainText()
    {
        // A QLabel left on its automatic format would recognise the tags and show "farm" in bold
        // instead of the literal text.
        m_window->showErrorBanner(QStringLiteral("<b>farm</b>"), QString());
        QCOMPARE(labels().first()->textFormat(), Qt::PlainText);
    }

    void moreInfoShowsTheDetails()
    {
        m_window->setProxyConnected(false);
        QString shownTitle, shownText;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failing QVERIFY returns from the lambda only, which here keeps the null box from
            // being used below.
            QVERIFY(box);
            shownTitle = box->windowTitle();
            shownText = box->text();
            box->accept();
        });
        QTest::mouseClick(buttons().first(), Qt::LeftButton);
        QCOMPARE(shownTitle, QStringLiteral("Error"));
        QCOMPARE(shownText, ui::VornUIMainWindow::proxyBannerDetails());
        // Reading the details does not dismiss the warning.
        QCOMPARE(labels().size(), 1);
    }

    // The client emits on its own thread; the banner changes on the GUI thread, later.
    void signalsFromAnotherThreadArriveQueued()
    {
        FeedClient client;
        // Following the same client a second time must also report success, without adding a
        // second connection.
        QVERIFY(m_window->followProxyClient(&client));
        QVERIFY(m_window->followProxyClient(&client));

        std::thread feed([&client] { emit client.disconnected(); });
        // After the join the emission is complete, yet the GUI thread has processed no events
        // since. Labels appearing at this point would mean that the slot had run on the feed
        // thread.
        feed.join();
        QVERIFY(labels().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->bannerText(), ui::VornUIMainWindow::proxyBannerTitle(),
                                  10000);
        // Followed twice, still one connection and one banner.
        QCOMPARE(client.followers(), 1);
        QCOMPARE(labels().size(), 1);

        std::thread back([&client] { emit client.connected(); });
        back.join();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->bannerText().isEmpty(), 10000);
        QVERIFY(labels().isEmpty());
    }

    void signalsOfADeadWindowAreDropped()
    {
        FeedClient client;
        m_window->followProxyClient(&client);
        QCOMPARE(client.followers(), 1);
        // The client outlives the window here. Destroying a receiver discards calls still queued
        // for it and cuts its connections, so processEvents() has nothing to deliver and the
        // follower count falls back to zero.
        emit client.disconnected();
        delete m_window;
        m_window = nullptr;
        QCoreApplication::processEvents();
        QCOMPARE(client.followers(), 0);
    }

    void aClientWithoutTheSignalsIsRefused()
    {
        QObject plain;
        // Each ignoreMessage covers one warning, and the test fails if an announced one does not
        // appear. Two are announced because both signals are missing, so followProxyClient has to
        // try both connections even when the first one fails.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("QObject::connect: No such signal.*"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("QObject::connect: No such signal.*"));
        QVERIFY(!m_window->followProxyClient(&plain));
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Test mode is the reason for a hand-written main: it redirects the standard paths to test
    // locations and has to be on before init() creates the first window, so that the user's own
    // files are not touched through them.
    QStandardPaths::setTestModeEnabled(true);
    TestProxyBanner test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_proxybanner.moc"
