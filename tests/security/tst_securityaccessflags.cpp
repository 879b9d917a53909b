/*
 * Checks which names SecurityManager::printAccessFlags() writes to the debug log for a given mask,
 * and in which order. Each data row pairs one mask with its complete expected output, which starts
 * with the mask as a signed decimal number. The test installs a message handler that gathers debug
 * messages in a list shared at file scope, makes the call, puts the previous handler back and only
 * then compares.
 */
#include "lib/SecurityManager.h"

#include <QtTest>

#include <climits>

namespace {
// Kept at file scope because a Qt message handler is a plain function pointer and cannot carry an
// object along.
QStringList capturedDebugLines;
// While this handler is installed, messages of other types, such as warnings, are dropped rather
// than printed.
void captureDebugLine(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        capturedDebugLines << message;
}
} // namespace

// The names of the supervisor's access mask as printed for diagnostics.
class TestSecurityAccessFlags : public QObject
{
    Q_OBJECT

private slots:
    void printAccessFlags_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("lines");

        // Only bit 4 is set (0x10 = 16), yet three combined names follow: sharing one bit with a
        // combined mask is enough to print its name.
        QTest::newRow("kill") << 0x10
                              << QStringList({"16", "VN_SECURITY_KILL", "VN_SECURITY_ALL",
                                              "VN_SECURITY_DEFAULT", "VN_SECURITY_FULL_ACCESS"});
        // Zero shares no bit with any name, so the number is the whole output.
        QTest::newRow("none") << 0 << QStringList({"0"});
        QTest::newRow("global callback is outside the default")
            << 0x4
            << QStringList({"4", "VN_SECURITY_SUBMIT_GLOBAL_CALLBACK", "VN_SECURITY_ALL",
                            "VN_SECURITY_FULL_ACCESS"});
        QTest::newRow("reset, the last job right")
            << (1 << 20)
            << QStringList({"1048576", "VN_SECURITY_RESET", "VN_SECURITY_ALL",
                            "VN_SECURITY_DEFAULT", "VN_SECURITY_FULL_ACCESS"});
        // Bit 27 is in DEFAULT but not in ALL, while bit 2 above is in ALL but not in DEFAULT, so
        // neither combined mask contains the other.
        QTest::newRow("lock host is in the default")
            << (1 << 27)
            << QStringList({"134217728", "VN_SECURITY_LOCK_HOST", "VN_SECURITY_DEFAULT",
                            "VN_SECURITY_FULL_ACCESS"});
        QTest::newRow("admin") << (1 << 30)
                               << QStringList({"1073741824", "VN_SECURITY_ADMIN",
                                               "VN_SECURITY_FULL_ACCESS"});
        // Bit 22 has no name of its own, but FULL_ACCESS still shares it.
        QTest::newRow("unnamed bit")
            << (1 << 22) << QStringList({"4194304", "VN_SECURITY_FULL_ACCESS"});
        // The mask is a signed int, so bit 31 alone prints as a negative number.
        QTest::newRow("sign bit") << INT_MIN
                                  << QStringList({"-2147483648", "VN_SECURITY_UNDEFINED",
                                                  "VN_SECURITY_FULL_ACCESS"});
        // -1 has all bits set, so this row pins the complete list of names and their order.
        QTest::newRow("everything") << -1
                                    << QStringList({"-1",
                                                    "VN_SECURITY_SUBMIT_JOB",
                                                    "VN_SECURITY_SUBMIT_CALLBACK",
                                                    "VN_SECURITY_SUBMIT_GLOBAL_CALLBACK",
                                                    "VN_SECURITY_BUMP",
                                                    "VN_SECURITY_KILL",
                                                    "VN_SECURITY_REMOVE",
                                                    "VN_SECURITY_MODIFY",
                                                    "VN_SECURITY_PREEMPT",
                                                    "VN_SECURITY_BLOCK",
                                                    "VN_SECURITY_INTERRUPT",
                                                    "VN_SECURITY_COMPLETE",
                                                    "VN_SECURITY_UNBLOCK",
                                                    "VN_SECURITY_SUSPEND",
                                                    "VN_SECURITY_RESUME",
                                                    "VN_SECURITY_RETRY",
                                                    "VN_SECURITY_REQUEUE",
                                                    "VN_SECURITY_MIGRATE",
                                                    "VN_SECURITY_SHOVE",
                                                    "VN_SECURITY_FAIL",
                                                    "VN_SECURITY_RETIRE",
                                                    "VN_SECURITY_RESET",
                                                    "VN_SECURITY_ALL",
                                                    "VN_SECURITY_LOCK_HOST",
                                                    "VN_SECURITY_SUDO_ADMIN",
                                                    "VN_SECURITY_IMPERSONATE",
                                                    "VN_SECURITY_ADMIN",
                                                    "VN_SECURITY_DEFAULT",
                                                    "VN_SECURITY_UNDEFINED",
                                                    "VN_SECURITY_FULL_ACCESS"});
    }

    void printAccessFlags()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, lines);

        capturedDebugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureDebugLine);
        SecurityManager::printAccessFlags(mask);
        // Restored before the comparison because QCOMPARE returns from the function on a mismatch,
        // which would leave the capturing handler installed.
        qInstallMessageHandler(previous);
        QCOMPARE(capturedDebugLines, lines);
    }
};

QTEST_MAIN(TestSecurityAccessFlags)
#include "tst_securityaccessflags.moc"
