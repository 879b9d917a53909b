#pragma once

#include "supervisor/record/NetworkMessage.h"
#include "supervisor/record/VornItemData.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QDataStream>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVector>

// The binary form of the records on the proxy feed: Qt's data stream at its default version,
// big-endian. The version is never set here; a stream must keep the default on both sides.
//
// Readers empty their target first. A count that does not fit into the bytes left, or an
// element that fails, leaves the stream's status not Ok and the target empty (a record body
// at its defaults); a stream that is not Ok reads nothing more. Readers allocate at most a
// small multiple of the bytes they were given.
namespace type::stream {

QDataStream& readItemData(QDataStream& in, VornItemData& item);
QDataStream& readJobBody(QDataStream& in, VornJob& job);
QDataStream& readWorkerBody(QDataStream& in, VornWorker& worker);
QDataStream& readStatusTally(QDataStream& in, VornStatusTally& tally);
QDataStream& readWorkItems(QDataStream& in, QVector<VornWork>& items);
QDataStream& readSubJobs(QDataStream& in, QVector<VornSubJob>& subJobs);
QDataStream& readCallbacks(QDataStream& in, QVector<VornCallback>& callbacks);
QDataStream& readPackages(QDataStream& in, QVector<VornPackage>& packages);
QDataStream& readStringMap(QDataStream& in, QMap<QString, QString>& map);
QDataStream& readStringList(QDataStream& in, QStringList& list);
QDataStream& readRecordMap(QDataStream& in, VornItemModelData& map);
QDataStream& readMessage(QDataStream& in, NetworkMessage& message);
QDataStream& readMessages(QDataStream& in, QVector<NetworkMessage>& messages);
// Cell values and keys: booleans, numbers, texts, string lists, dates and times only; any
// other type marks the stream corrupt.
QDataStream& readVariant(QDataStream& in, QVariant& value);
QDataStream& readVariantList(QDataStream& in, QList<QVariant>& list);

// The writers of the same forms. A null string is written as an empty one.
QDataStream& writeItemData(QDataStream& out, const VornItemData& item);
QDataStream& writeJobBody(QDataStream& out, const VornJob& job);
QDataStream& writeWorkerBody(QDataStream& out, const VornWorker& worker);
QDataStream& writeRecordMap(QDataStream& out, const VornItemModelData& map);
QDataStream& writeMessage(QDataStream& out, const NetworkMessage& message);
QDataStream& writeMessages(QDataStream& out, const QVector<NetworkMessage>& messages);

// One live frame of the feed: serial, kind and ids; then, for the updated kinds, the item
// data of each id in ids order (an id missing from data goes as an item without a record).
QDataStream& writeLiveFrame(QDataStream& out, const NetworkMessage& message);

// The memory a decoded message takes: its records and the heap blocks of their texts, lists and
// maps, as the allocator hands them out. Several times its stream form, which packs texts and
// has no per-element overhead; memory bounds count this, not the bytes that came.
qint64 heapBytes(const NetworkMessage& message);

} // namespace type::stream
