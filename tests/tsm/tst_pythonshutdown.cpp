#include <QProcess>
#include <QtTest>

class TestPythonShutdown : public QObject
{
    Q_OBJECT

private slots:
    void processWithPythonHoldersExitsCleanly_data();
    void processWithPythonHoldersExitsCleanly();
    void endlessPoolTaskIsAbandoned();
};

void TestPythonShutdown::processWithPythonHoldersExitsCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("holders") << QStringList();
    // Pool tasks and threads copy a held Python object while Python ends; a few runs, as a
    // race shows only sometimes.
    for (int run = 1; run <= 4; ++run)
        QTest::addRow("copies during shutdown, run %d", run) << QStringList{"race"};
}

void TestPythonShutdown::processWithPythonHoldersExitsCleanly()
{
    QFETCH(QStringList, arguments);
    QProcess helper;
    helper.start(QStringLiteral(PYTHON_SHUTDOWN_HELPER), arguments);
    QVERIFY(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    const QString err = QString::fromUtf8(helper.readAllStandardError());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, qPrintable(err));
    QVERIFY2(!err.contains("Fatal Python error"), qPrintable(err));
    // Holders let go before finalisation, while Python could still run the finalizer.
    QVERIFY2(out.contains("finalizer ran"), qPrintable(out + err));
}

// A pool task that never ends: the process still exits, and says which task it left behind.
void TestPythonShutdown::endlessPoolTaskIsAbandoned()
{
    QProcess helper;
    helper.start(QStringLiteral(PYTHON_SHUTDOWN_HELPER), {QStringLiteral("stuck")});
    const bool finished = helper.waitForFinished(60000);
    if (!finished)
        helper.kill();
    QVERIFY2(finished, "the helper waited for its endless task");
    const QString out =
        QString::fromUtf8(helper.readAllStandardOutput() + helper.readAllStandardError());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains("abandoned") && out.contains("endless (1 running)"), qPrintable(out));
}

QTEST_MAIN(TestPythonShutdown)
#include "tst_pythonshutdown.moc"
