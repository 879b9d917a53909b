#include <QProcess>
#include <QtTest>

class TestPythonShutdown : public QObject
{
    Q_OBJECT

private slots:
    void processWithPythonHoldersExitsCleanly();
};

void TestPythonShutdown::processWithPythonHoldersExitsCleanly()
{
    QProcess helper;
    helper.start(QStringLiteral(PYTHON_SHUTDOWN_HELPER), QStringList());
    QVERIFY(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    const QString err = QString::fromUtf8(helper.readAllStandardError());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, qPrintable(err));
    QVERIFY2(!err.contains("Fatal Python error"), qPrintable(err));
    // Holders let go before finalisation, while Python could still run the finalizer.
    QVERIFY2(out.contains("finalizer ran"), qPrintable(out + err));
}

QTEST_MAIN(TestPythonShutdown)
#include "tst_pythonshutdown.moc"
