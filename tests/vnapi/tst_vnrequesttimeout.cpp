#include "VnRequests.h"

#include <QTemporaryDir>
#include <QtTest>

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

private:
    QTemporaryDir m_configFolder;
};

QTEST_MAIN(TestVnRequestTimeout)
#include "tst_vnrequesttimeout.moc"
