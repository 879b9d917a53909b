/*
 * Runs util::splitIntoChunks and util::distinguishingPathParts over tables of inputs and expected
 * results, and checks that a chunk size of zero throws. Each _data function fills the rows that
 * the test function of the same name fetches, so column names and types must agree on both sides.
 */
#include "util/AssertionFailureError.h"
#include "util/ListHelpers.h"

#include <QtTest>

class TestListHelpers : public QObject
{
    Q_OBJECT

private slots:
    void splitIntoChunks_data();
    void splitIntoChunks();
    void splitIntoChunksRefusesChunkSizeZero();
    void distinguishingPathParts_data();
    void distinguishingPathParts();
};

void TestListHelpers::splitIntoChunks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QList<int>>("expectedSizes");

    QTest::newRow("250 by 100") << 250 << 100 << QList<int>{100, 100, 50};
    QTest::newRow("200 by 100, no empty third") << 200 << 100 << QList<int>{100, 100};
    QTest::newRow("fewer than one chunk") << 7 << 100 << QList<int>{7};
    QTest::newRow("by one") << 3 << 1 << QList<int>{1, 1, 1};
    // No elements give no chunks at all, not one empty chunk.
    QTest::newRow("empty list") << 0 << 100 << QList<int>{};
}

void TestListHelpers::splitIntoChunks()
{
    QFETCH(int, count);
    QFETCH(int, chunkSize);
    QFETCH(QList<int>, expectedSizes);

    QVariantList list;
    // Each element equals its index, so a swapped or missing element would show in the joined
    // list.
    for (int index = 0; index < count; ++index)
        list.append(index);
    const QList<QVariantList> chunks = util::splitIntoChunks(list, chunkSize);

    QList<int> sizes;
    QVariantList joined;
    for (const QVariantList& chunk : chunks) {
        sizes.append(chunk.size());
        // append with a list argument adds the chunk's elements one by one, not the chunk as a
        // single nested value.
        joined.append(chunk);
    }
    QCOMPARE(sizes, expectedSizes);
    QCOMPARE(joined, list); // order kept, nothing lost or repeated
}

void TestListHelpers::splitIntoChunksRefusesChunkSizeZero()
{
    QVERIFY_EXCEPTION_THROWN(util::splitIntoChunks({1, 2}, 0), exception::AssertionFailureError);
}

void TestListHelpers::distinguishingPathParts_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no paths") << QStringList() << QStringList();
    QTest::newRow("one path gives its file name")
        << QStringList{"/shots/a/0001.exr"} << QStringList{"0001.exr"};
    // The last part 0001.exr is the same in both, so one more folder is taken, and there a differs
    // from b.
    QTest::newRow("equal file names in other folders")
        << QStringList{"/shots/a/0001.exr", "/shots/b/0001.exr"}
        << QStringList{"a/0001.exr", "b/0001.exr"};
    QTest::newRow("different file names")
        << QStringList{"/x/f1.exr", "/x/f2.exr"} << QStringList{"f1.exr", "f2.exr"};
    QTest::newRow("two equal paths") << QStringList{"/x/f.exr", "/x/f.exr"} << QStringList{"", ""};
    QTest::newRow("deeper difference") << QStringList{"/s/a/beauty/f.exr", "/s/b/beauty/f.exr"}
                                       << QStringList{"a/beauty/f.exr", "b/beauty/f.exr"};
    // Only the first path is compared with: the second and third stay alike.
    QTest::newRow("compared with the first only")
        << QStringList{"/s/a/f.exr", "/s/b/g.exr", "/s/c/g.exr"}
        << QStringList{"f.exr", "g.exr", "g.exr"};
    // f.exr equals f.exr and a equals a; then the first path has no part left, so both results
    // stop at a/f.exr and remain alike.
    QTest::newRow("runs out of parts of the shortest path")
        << QStringList{"a/f.exr", "b/a/f.exr"} << QStringList{"a/f.exr", "a/f.exr"};
}

void TestListHelpers::distinguishingPathParts()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, expected);
    QCOMPARE(util::distinguishingPathParts(paths), expected);
}

QTEST_MAIN(TestListHelpers)
#include "tst_listhelpers.moc"
