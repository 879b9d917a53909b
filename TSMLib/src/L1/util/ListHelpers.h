#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace util {

// Consecutive batches of at most chunkSize elements, in order; no empty batch. chunkSize > 0.
QList<QVariantList> splitIntoChunks(const QVariantList& list, int chunkSize);

// For each path, in order, the shortest run of trailing parts that tells it apart from the first
// path; a single path gives its file name, paths all equal to the first give empty texts.
QStringList distinguishingPathParts(const QStringList& paths);

} // namespace util
