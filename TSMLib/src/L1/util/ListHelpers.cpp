/*
 * Cuts lists into batches and shortens paths to the parts that tell them apart. Both functions
 * leave their input unchanged and keep its order.
 */
#include "util/ListHelpers.h"

#include "util/Assert.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace util {

QList<QVariantList> splitIntoChunks(const QVariantList& list, int chunkSize)
{
    // The loop advances by chunkSize, so zero or less would never reach the end.
    exception::assertCondition(chunkSize > 0, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Chunk size must be greater than 0"));
    QList<QVariantList> chunks;
    // mid() stops at the end of the list: five elements in chunks of two give sizes 2, 2 and 1.
    for (int start = 0; start < list.size(); start += chunkSize)
        chunks.append(list.mid(start, chunkSize));
    return chunks;
}

// With "/a/x/f.txt" and "/b/x/f.txt", the levels "f.txt" and "x" match and "a" differs from "b",
// so the result is "a/x/f.txt" and "b/x/f.txt".
QStringList distinguishingPathParts(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    if (paths.size() == 1)
        return {QFileInfo(paths.first()).fileName()};
    // Equal paths never differ at any level, so the walk below would return them whole.
    if (std::all_of(paths.cbegin(), paths.cend(),
                    [&](const QString& path) { return path == paths.first(); })) {
        QStringList empties;
        for (int index = 0; index < paths.size(); ++index)
            empties.append(QString());
        return empties;
    }

    QList<QStringList> partLists;
    int fewestParts = std::numeric_limits<int>::max();
    for (const QString& path : paths) {
        partLists.append(QFileInfo(path).filePath().split(QLatin1Char('/')));
        // Limits the walk to the shortest path, which keeps the index into each part list in
        // range.
        fewestParts = std::min(fewestParts, int(partLists.last().size()));
    }
    exception::assertCondition(partLists.size() == paths.size(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Failed to split paths"));

    QList<QStringList> tails;
    for (int index = 0; index < paths.size(); ++index)
        tails.append(QStringList());
    // Walk back from the file names until every path differs from the first at some level.
    for (int level = 0; level < fewestParts; ++level) {
        for (int index = 0; index < partLists.size(); ++index) {
            const QStringList& parts = partLists.at(index);
            tails[index].prepend(parts.at(parts.size() - 1 - level));
        }
        // The part just prepended, so each round compares one level and not the whole tail.
        const QString& firstPart = tails.first().first();
        const bool anotherMatchesFirst =
            std::any_of(tails.cbegin() + 1, tails.cend(),
                        [&](const QStringList& tail) { return tail.first() == firstPart; });
        if (!anotherMatchesFirst)
            break;
    }

    QStringList result;
    for (const QStringList& tail : tails)
        result.append(tail.join(QLatin1Char('/')));
    return result;
}

} // namespace util
