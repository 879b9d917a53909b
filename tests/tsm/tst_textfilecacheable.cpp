/*
 * Exercises a cache entry that pairs a text held in memory with a file on disk. The tests change
 * one side behind the entry's back, by rewriting or removing the file or by unloading the text,
 * and then check which side the next call uses. As they expect it, held text wins over the file,
 * and the file is read only when nothing is held. Each test that touches the disk uses its own
 * file name in one shared temporary directory, so no test depends on the order they run in.
 */
#include "cache/pack/TextFileCacheable.h"
#include "util/AssertionFailureError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened distinct from an empty one, so a comparison
    // shows which of them happened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only: the test is marked as failed, but its caller carries
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestTextFileCacheable : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesFileAtOnceAsUtf8()
    {
        const QString text = QStringLiteral("Frame 1 – done\r\nÜberlauf\n");
        const QString file = path("instance1.log");
        cache::pack::TextFileCacheable entry(file, text);
        // Bytes as given: no line-end translation.
        QCOMPARE(fileBytes(file), text.toUtf8());
        QCOMPARE(entry.text(), text);
    }

    void unloadedTextIsReadBackFromFile()
    {
        const QString file = path("instance2.log");
        cache::pack::TextFileCacheable entry(file, "first");
        entry.unload();
        // The new content differs from the constructor's text, so a kept copy of "first" would
        // show.
        writeBytes(file, QStringLiteral("rewritten ✓").toUtf8());
        QCOMPARE(entry.text(), QStringLiteral("rewritten ✓"));
    }

    void loadWritesHeldText()
    {
        const QString file = path("instance3.log");
        cache::pack::TextFileCacheable entry(file, "held");
        writeBytes(file, "changed on disk");
        entry.load();
        QCOMPARE(fileBytes(file), QByteArray("held"));
    }

    void loadAfterUnloadKeepsFile()
    {
        const QString file = path("instance4.log");
        cache::pack::TextFileCacheable entry(file, "keep me");
        entry.unload();
        // Nothing is held at this point, so writing the held text here as in loadWritesHeldText
        // would leave the file empty.
        entry.load();
        QCOMPARE(fileBytes(file), QByteArray("keep me"));
        QCOMPARE(entry.text(), QStringLiteral("keep me"));
    }

    void missingFileIsReportedAndRemembered()
    {
        const QString file = path("instance5.log");
        cache::pack::TextFileCacheable entry(file, "gone soon");
        QVERIFY(QFile::remove(file));
        const QString missing = QStringLiteral("Cache file missing (%1)").arg(file);
        QCOMPARE(entry.text(), missing);
        // The held text is no longer empty, so a file that reappears is not read.
        writeBytes(file, "back again");
        QCOMPARE(entry.text(), missing);
    }

    void invalidConstructionFails_data()
    {
        QTest::addColumn<bool>("useDefaultConstructor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty path") << false << "Empty filename passed to TextFileCacheable";
        QTest::newRow("default constructor")
            << true << "TextFileCacheable default ctor used when it shouldn't be";
    }

    void invalidConstructionFails()
    {
        QFETCH(bool, useDefaultConstructor);
        QFETCH(QString, expected);
        try {
            if (useDefaultConstructor) {
                cache::pack::TextFileCacheable entry;
            } else {
                // A null QString also counts as empty, so this reaches the empty path check.
                cache::pack::TextFileCacheable entry(QString(), "text");
            }
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestTextFileCacheable)
#include "tst_textfilecacheable.moc"
