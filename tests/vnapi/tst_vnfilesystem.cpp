/*
 * Runs the file helpers against real files in a temporary directory: whole and partial reads,
 * writes, existence, size and modification time. Failures matter as much as successes, since the
 * helpers report them by empty, zero, false or -1 results. The last case fixes the byte layout of
 * an encoded VnFile record.
 */
#include "VnFile.h"
#include "VnFileSystem.h"

#include <QtTest>

#include <utime.h>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

VnString vn(const QString& path)
{
    return VnString(path);
}

} // namespace

class TestVnFileSystem : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Returns the full path, or an empty string when the file could not be opened or completely
    // written. QVERIFY cannot be used here because it returns without a value, so callers may
    // check the path themselves.
    QString writeFixture(const QString& name, const QByteArray& contents)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Whole files, including sizes at and around the 1024-byte read block.
    void readWholeFile_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {0, 1, 1023, 1024, 1025, 2048, 5000, 300000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void readWholeFile()
    {
        QFETCH(int, size);
        QByteArray contents(size, Qt::Uninitialized);
        // The letters repeat every 26 bytes, which does not divide 1024, so a lost or repeated
        // block shifts the pattern. Index 0 holds 'a', for example, while index 1024 holds 's'.
        for (int i = 0; i < size; ++i)
            contents[i] = char('a' + (i * 7) % 26);
        // A line break in the middle catches a read that stops at the end of a line. The size
        // check also keeps the empty array from being indexed.
        if (size > 10)
            contents[size / 2] = '\n';
        const QString path = writeFixture(QString("whole-%1.txt").arg(size), contents);
        QVERIFY(!path.isEmpty());
        QCOMPARE(text(vn_read_file(vn(path))), contents);
        QCOMPARE(vn_file_size(vn(path)), qint64(size));
    }

    void missingFile()
    {
        const VnString path = vn(m_dir.filePath("missing.txt"));
        QVERIFY(!vn_file_exists(path));
        QVERIFY(!vn_directory_exists(path));
        QVERIFY(text(vn_read_file(path)).isEmpty());
        QCOMPARE(vn_file_mtime(path), 0);
        QCOMPARE(vn_file_size(path), qint64(0));
        // On failure the output string must keep its earlier contents, and -1 separates the
        // failure from a valid end position of 0.
        VnString out("kept");
        QCOMPARE(vn_read_file_range(path, 0, out), -1);
        QCOMPARE(text(out), QByteArray("kept"));
        QVERIFY(!vn_file_exists(VnString()));
    }

    void writeAndReadBack()
    {
        const VnString path = vn(m_dir.filePath("cache.tmp"));
        QVERIFY(vn_write_file(path, "10.0.0.5"));
        QCOMPARE(text(vn_read_file(path)), QByteArray("10.0.0.5"));
        // a rewrite truncates, and no line end is added
        QVERIFY(vn_write_file(path, "1.2"));
        QCOMPARE(text(vn_read_file(path)), QByteArray("1.2"));
        // Writing an empty string succeeds and leaves a file of size 0 instead of removing it.
        QVERIFY(vn_write_file(path, VnString()));
        QVERIFY(vn_file_exists(path));
        QCOMPARE(vn_file_size(path), qint64(0));
        // The parent folder has to exist; the write fails and does not create it.
        QVERIFY(!vn_write_file(vn(m_dir.filePath("no-such-dir/file.tmp")), "x"));
    }

    void directories()
    {
        const QString file = writeFixture("plain.txt", "x");
        QVERIFY(vn_directory_exists(vn(m_dir.path())));
        // vn_file_exists accepts directories as well, so only vn_directory_exists tells the two
        // apart.
        QVERIFY(vn_file_exists(vn(m_dir.path())));
        QVERIFY(!vn_directory_exists(vn(file)));
        QVERIFY(vn_file_exists(vn(file)));
    }

    void modificationTime()
    {
        const QString path = writeFixture("dated.txt", "x");
        utimbuf times{};
        // The access time differs from the modification time by 123 seconds, so returning the
        // wrong one is noticed.
        times.actime = 1600000000;
        times.modtime = 1600000123;
        QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
        QCOMPARE(vn_file_mtime(vn(path)), 1600000123);
    }

    void range_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<int>("position");
        // A negative count reads to the end. The position column is the offset just after the last
        // byte read, not the number of bytes.
        QTest::newRow("all") << qint64(0) << qint64(-1) << QByteArray("0123456789") << 10;
        QTest::newRow("middle") << qint64(3) << qint64(4) << QByteArray("3456") << 7;
        QTest::newRow("count past end") << qint64(8) << qint64(5) << QByteArray("89") << 10;
        // Nothing is read, yet the result is the start offset 4, so a caller can continue from it.
        QTest::newRow("count zero") << qint64(4) << qint64(0) << QByteArray() << 4;
        QTest::newRow("from the end") << qint64(-3) << qint64(-1) << QByteArray("789") << 10;
        // A negative start counts back from the end: -5 in ten bytes is offset 5, and two bytes
        // from there end at 7.
        QTest::newRow("from the end, counted") << qint64(-5) << qint64(2) << QByteArray("56") << 7;
        // 20 bytes back from the end would lie before the file, so reading starts at offset 0.
        QTest::newRow("before the beginning")
            << qint64(-20) << qint64(-1) << QByteArray("0123456789") << 10;
    }

    void range()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, count);
        QFETCH(QByteArray, appended);
        QFETCH(int, position);
        const QString path = writeFixture("range.txt", "0123456789");
        VnString out("log:");
        QCOMPARE(vn_read_file_range(vn(path), start, count, out), position);
        // The read appends, so the "log:" already in the string must still be in front.
        QCOMPARE(text(out), "log:" + appended);
        // The overload without a count has to behave like a negative count.
        if (count < 0) {
            VnString toEnd;
            QCOMPARE(vn_read_file_range(vn(path), start, toEnd), position);
            QCOMPARE(text(toEnd), appended);
        }
    }

    // The file record writes name, source, then data (fields 0, 2, 1).
    void fileRecordOrder()
    {
        VnFile file;
        file.setName("a");
        file.setSource("b");
        file.setContents("c");
        file.encode();
        // Blanks in the text are skipped by fromHex. After the leading word, each field has a word
        // with its number in the upper half, a length word, and its bytes: 00020003 00000001 62 is
        // field 2, one byte long, holding "b".
        const QByteArray expected = QByteArray::fromHex("00000001"
                                                        "00000003 00000001 61"
                                                        "00020003 00000001 62"
                                                        "00010003 00000001 63");
        QCOMPARE(QByteArray(file.data(), file.size()).toHex(), expected.toHex());
        VnFile decoded;
        QCOMPARE(decoded.decode(file.data(), file.size()), int(VnDecodeOk));
        QCOMPARE(text(decoded.name()), QByteArray("a"));
        QCOMPARE(text(decoded.source()), QByteArray("b"));
        QCOMPARE(text(decoded.contents()), QByteArray("c"));
    }
};

QTEST_APPLESS_MAIN(TestVnFileSystem)
#include "tst_vnfilesystem.moc"
