#include "VnRequests.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

// The effective time-out: the calling thread's own, else the process-wide override, else the
// configured one.
class TestVnRequestTimeout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_configFolder.isValid());
        qputenv("VN_CONFIG_DIR", m_configFolder.path().toUtf8()); // no vn.conf: the defaults
    }

    void precedence()
    {
        vn_set_client_timeout(0);
        QCOMPARE(vn_client_timeout(), 600000);
        vn_set_client_timeout(2500);
        QCOMPARE(vn_client_timeout(), 2500);

        int32_t inThread = 0;
        int32_t inThreadAfterReset = 0;
        std::thread other([&] {
            vn_set_thread_client_timeout(1000);
            inThread = vn_client_timeout();
            vn_set_thread_client_timeout(0);
            inThreadAfterReset = vn_client_timeout();
        });
        other.join();
        QCOMPARE(inThread, 1000);
        QCOMPARE(inThreadAfterReset, 2500);
        QCOMPARE(vn_client_timeout(), 2500); // the other thread's setting stayed there

        vn_set_client_timeout(0);
    }

    // Saving and restoring through the override's own getter leaves no override behind, so the
    // configured time-out still applies when vn.conf changes afterwards.
    void saveAndRestoreKeepsConfiguredValueLive()
    {
        vn_set_client_timeout(0);
        const int32_t saved = vn_client_timeout_override();
        QCOMPARE(saved, 0);
        vn_set_client_timeout(1234);
        QCOMPARE(vn_client_timeout_override(), 1234);
        vn_set_client_timeout(saved);

        QFile conf(QDir(m_configFolder.path()).filePath("vn.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("client_timeout = 700000\n");
        conf.close();
        QCOMPARE(vn_client_timeout(), 700000);
        QVERIFY(conf.remove());
        QCOMPARE(vn_client_timeout(), 600000);
    }

    // Request threads copy the supervisor host override while the settings' thread sets it:
    // every copy is one whole value, never a mix of two.
    void hostOverrideCopiedWhileSet()
    {
        const QByteArray longHost = QByteArray("render-") + QByteArray(200, 'x') + ".farm";
        const QByteArray shortHost("n1");
        std::atomic<bool> stop{false};
        std::thread setter([&] {
            for (int i = 0; !stop; ++i) {
                const QByteArray& next = i % 2 ? longHost : shortHost;
                vn_set_supervisor_host_override(VnString(next.constData(), next.size()));
            }
        });
        int torn = 0;
        for (int i = 0; i < 200000; ++i) {
            const VnString copy = vn_supervisor_host_override();
            const QByteArray seen(copy.constData(), copy.length());
            if (!seen.isEmpty() && seen != longHost && seen != shortHost)
                ++torn;
        }
        stop = true;
        setter.join();
        vn_set_supervisor_host_override(VnString());
        QCOMPARE(torn, 0);
    }

private:
    QTemporaryDir m_configFolder;
};

QTEST_MAIN(TestVnRequestTimeout)
#include "tst_vnrequesttimeout.moc"
