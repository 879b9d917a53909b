/*
 * Follows the farm directory from its built-in value through the configuration file to the
 * environment variable, each step building on the last. Constructing a VnClientConfig is what
 * applies the file and VN_DIR, so the config objects are never used afterwards. Default strings
 * derived from the directory are checked along the way.
 */
#include "VnClientConfig.h"
#include "VnDefaults.h"

#include <QtTest>

// The farm directory is process-wide and only ever rises in priority, so this test has a
// process of its own and runs its steps in order.
class TestVnFarmDirectory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_configDir;

    void writeConf(const QByteArray& contents)
    {
        QFile file(m_configDir.path() + "/vn.conf");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    static QByteArray farmDirectory()
    {
        const VnString directory = vn_farm_directory();
        return QByteArray(directory.constData(), directory.length());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_configDir.isValid());
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        // A VN_DIR inherited from the shell would outrank the file and spoil the earlier steps.
        qunsetenv("VN_DIR");
    }

    void startsWithTheBuiltInFolder()
    {
        QCOMPARE(farmDirectory(), QByteArray("/usr/local/tsm/vorn"));
        // An empty path is ignored, however high its priority.
        vn_set_farm_directory("", 9);
        QCOMPARE(farmDirectory(), QByteArray("/usr/local/tsm/vorn"));
    }

    void fileOffersPriorityTwo()
    {
        writeConf("vn_directory = /opt/fromfile\n");
        VnClientConfig config;
        QCOMPARE(farmDirectory(), QByteArray("/opt/fromfile"));
        QCOMPARE(QByteArray(vn_default_string(47).constData()), QByteArray("/opt/fromfile/public"));
    }

    void environmentWinsOverTheFile()
    {
        writeConf("vn_directory = /opt/other\n");
        qputenv("VN_DIR", "/opt/studio/vorn/");
        VnClientConfig config;
        qunsetenv("VN_DIR");
        // The trailing slash is kept as given, which is why the default below contains
        // "vorn//types".
        QCOMPARE(farmDirectory(), QByteArray("/opt/studio/vorn/"));
        // the parent folder of the install base, trailing separators dropped
        QCOMPARE(QByteArray(vn_default_string(112).constData()),
                 QByteArray("/opt/studio/vorn//types;/opt/studio/jobtypes;/opt/studio/jobtypes"));
    }

    void settledForTheProcess()
    {
        writeConf("vn_directory = /opt/later\n");
        VnClientConfig config;
        // With VN_DIR now unset, neither the file nor an offer at priority 3 displaces the
        // directory taken from the environment.
        vn_set_farm_directory("/opt/same-priority", 3);
        QCOMPARE(farmDirectory(), QByteArray("/opt/studio/vorn/"));
    }
};

QTEST_APPLESS_MAIN(TestVnFarmDirectory)
#include "tst_vnfarmdirectory.moc"
