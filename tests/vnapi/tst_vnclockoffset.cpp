/*
 * Checks the per-user private folder below XDG_RUNTIME_DIR, the reading of files from it, and the
 * clock offset that VnTime takes from one of those files. The slots run in declaration order and
 * share m_runtime: the first one has the folder created, and later ones loosen it, fill it and
 * read from it. The offset slot stays last and alone in using VnTime, because the first reading
 * fixes the offset.
 */
#include "VnPrivateFiles.h"
#include "VnTime.h"
#include "VnUser.h"

#include <QtTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

// The clock offset is read once per process, so this test has a process of its own.
class TestVnClockOffset : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;

    QString privateFolder() const
    {
        return m_runtime.path() + "/vorn-" + QString::number(geteuid());
    }

    // Uses lstat, so a link reports its own mode and not its target's. The mask keeps the set-id
    // and sticky bits, so a comparison with 0700 fails on those too; -1 can't equal a real mode.
    static int modeOf(const QString& path)
    {
        struct stat info
        {
        };
        if (lstat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 07777);
    }

    static void writeFile(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Has to be set before a slot asks for the private folder, or the tests would work in the
        // real session's folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void folderIsCreatedPrivate()
    {
        const VnString folder = vn_private_directory();
        QCOMPARE(QString::fromUtf8(folder.constData()), privateFolder());
        QCOMPARE(modeOf(privateFolder()), 0700);
    }

    void folderWithLooseModeIsTightened()
    {
        QVERIFY(::chmod(QFile::encodeName(privateFolder()).constData(), 0777) == 0);
        QVERIFY(!vn_private_directory().isEmpty());
        QCOMPARE(modeOf(privateFolder()), 0700);
    }

    void unsafeFoldersAreRefused()
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
        const QByteArray folder =
            QFile::encodeName(other.path() + "/vorn-" + QString::number(geteuid()));

        // A link to somebody's folder, even a private one, is not followed.
        QTemporaryDir target;
        QVERIFY(::symlink(QFile::encodeName(target.path()).constData(), folder.constData()) == 0);
        QVERIFY(vn_private_directory().isEmpty());
        QVERIFY(::unlink(folder.constData()) == 0);

        // A plain file in its place.
        writeFile(QString::fromUtf8(folder), "x");
        QVERIFY(vn_private_directory().isEmpty());
        QVERIFY(::unlink(folder.constData()) == 0);

        // A folder of another account.
        if (geteuid() == 0) {
            // Giving a folder away takes root rights, so an ordinary account skips this case.
            QVERIFY(::mkdir(folder.constData(), 0700) == 0);
            QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
            QVERIFY(vn_private_directory().isEmpty());
            QVERIFY(vn_read_private_file("anything", 10).isEmpty());
        }
        // The following slots write into the folder below m_runtime, so the variable has to point
        // there again.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void linkedFileIsNotRead()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        writeFile(outside.path() + "/secret", "4711");
        const QString link = privateFolder() + "/linked.tmp";
        QVERIFY(QFile::link(outside.path() + "/secret", link));
        QVERIFY(vn_read_private_file("linked.tmp", 100).isEmpty());
        writeFile(privateFolder() + "/plain.tmp", "4711 and more");
        QCOMPARE(vn_read_private_file("plain.tmp", 100), VnString("4711 and more"));
        // The second argument caps the bytes returned: 4 of the 13 in the file.
        QCOMPARE(vn_read_private_file("plain.tmp", 4), VnString("4711"));
        QVERIFY(vn_read_private_file("../plain.tmp", 100).isEmpty());
    }

    void offsetIsReadOnceFromTheUsersFile()
    {
        const QString offsetFile =
            privateFolder() + "/time_" + QString::fromUtf8(vn_user_name().constData()) + ".tmp";
        writeFile(offsetFile, "3600 seconds ahead\n");
        // Bracketing setNow() between two clock readings allows for a second ticking over: with
        // 1000 before and 1001 after, 4600 and 4601 both pass.
        const int32_t before = int32_t(std::time(nullptr));
        VnTime now;
        now.setNow();
        const int32_t after = int32_t(std::time(nullptr));
        QVERIFY(now.unixTime() >= before + 3600 && now.unixTime() <= after + 3600);
        QCOMPARE(now.value(), now.unixTime() - VnTime::kEpoch);

        writeFile(offsetFile, "-50");
        VnTime later;
        later.setNow();
        // A fresh reading of the file would give a time 50 seconds behind the clock, far below
        // this bound.
        QVERIFY(later.unixTime() >= before + 3600);
        QCOMPARE(VnTime::clockOffset(), 3600);
    }
};

QTEST_APPLESS_MAIN(TestVnClockOffset)
#include "tst_vnclockoffset.moc"
