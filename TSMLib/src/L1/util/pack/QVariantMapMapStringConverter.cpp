/*
 * Keeps a map of maps as the Base64 text of Qt's stream form. Writing is left to Qt, while reading
 * goes through BoundedReader, which walks the same layout itself. It descends from readMapOfMaps
 * through readMap to readVariant, which calls back into the map reader for nested maps and gives
 * plain values to Qt. A failure at any depth travels up as an empty optional, and fromString turns
 * it into an empty map. A reader uses up its buffer, so each text needs a new one.
 */
#include "util/pack/QVariantMapMapStringConverter.h"

#include "util/QVariantMapMap.h"
#include "util/pack/ConverterText.h"

#include <QBuffer>
#include <QDataStream>
#include <QSet>

#include <optional>

namespace util::pack {

namespace {

// The stream form stays what Qt 5.14 writes by default, so that stored texts keep reading.
constexpr QDataStream::Version kMapMapStreamVersion = QDataStream::Qt_5_14;

// The smallest stream form of a text (its length) and of a variant (type and null flag).
constexpr qint64 kMinimumTextBytes = 4;
constexpr qint64 kMinimumVariantBytes = 5;
// Each nested container costs further recursive calls, so this limit keeps a deeply nested text
// from exhausting the stack.
constexpr int kMaximumDepth = 64;

// Value types whose stream form holds no count of items, so Qt's reader allocates nothing a text
// could inflate (texts and byte arrays are read piece by piece as their bytes arrive).
bool isCountFree(int type)
{
    // Only listed types reach Qt's own reader. Maps, hashes and lists are missing here because
    // readVariant takes them apart itself; another type, such as a custom one, makes the whole
    // text unreadable.
    static const QSet<int> types = {QMetaType::Bool,      QMetaType::Int,
                                    QMetaType::UInt,      QMetaType::LongLong,
                                    QMetaType::ULongLong, QMetaType::Double,
                                    QMetaType::Float,     QMetaType::QChar,
                                    QMetaType::QString,   QMetaType::QByteArray,
                                    QMetaType::QDate,     QMetaType::QTime,
                                    QMetaType::QDateTime, QMetaType::QUrl,
                                    QMetaType::QLocale,   QMetaType::QRect,
                                    QMetaType::QRectF,    QMetaType::QSize,
                                    QMetaType::QSizeF,    QMetaType::QLine,
                                    QMetaType::QLineF,    QMetaType::QPoint,
                                    QMetaType::QPointF,   QMetaType::QUuid,
                                    QMetaType::Short,     QMetaType::UShort,
                                    QMetaType::Char,      QMetaType::SChar,
                                    QMetaType::UChar,     QMetaType::Long,
                                    QMetaType::ULong,     QMetaType::QColor,
                                    QMetaType::QFont,     QMetaType::QRegularExpression,
                                    QMetaType::Nullptr};
    return types.contains(type);
}

// Reads Qt's stream form of a map of maps, checking every count against the bytes that are left
// before anything is made: a false count reads as unreadable instead of exhausting memory.
class BoundedReader
{
public:
    explicit BoundedReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
        m_buffer.setBuffer(&m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_stream.setDevice(&m_buffer);
        m_stream.setVersion(kMapMapStreamVersion);
    }

    std::optional<QVariantMapMap> readMapOfMaps()
    {
        QVariantMapMap result;
        quint32 count = 0;
        // An entry takes at least 8 bytes: 4 for the key's length and 4 for the count of its inner
        // map.
        if (!readCount(count, kMinimumTextBytes + 4))
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            m_stream >> key;
            std::optional<QVariantMap> inner = readMap(0);
            // This also catches a key that failed to read, as the stream keeps its error status
            // through later reads.
            if (!inner || !ok())
                return std::nullopt;
            // A repeated key replaces the earlier entry.
            result.insert(key, *inner);
        }
        // Bytes left over after the last entry mean the text is not in this form, so it is refused
        // as a whole.
        if (!ok() || !m_buffer.atEnd())
            return std::nullopt;
        return result;
    }

private:
    bool ok() const { return m_stream.status() == QDataStream::Ok; }

    // Reads a count and accepts it only if that many items of the smallest size fit into the bytes
    // that remain. With 90 bytes left and 9 per item, 10 passes and 11 fails. The minimum must
    // never exceed the real smallest size, or valid texts would be refused.
    bool readCount(quint32& count, qint64 minimumItemBytes)
    {
        m_stream >> count;
        return ok() && qint64(count) <= m_buffer.bytesAvailable() / minimumItemBytes;
    }

    // QVariantMap and QVariantHash share one layout, a count followed by keys and values, so one
    // template reads both.
    template<typename Map> std::optional<Map> readMapOf(int depth)
    {
        quint32 count = 0;
        if (!readCount(count, kMinimumTextBytes + kMinimumVariantBytes))
            return std::nullopt;
        Map map;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            m_stream >> key;
            // Depth grows here, per value, which is why readVariant passes its own depth on
            // unchanged for maps and hashes.
            std::optional<QVariant> value = readVariant(depth + 1);
            if (!value || !ok())
                return std::nullopt;
            map.insert(key, *value);
        }
        return map;
    }

    std::optional<QVariantMap> readMap(int depth) { return readMapOf<QVariantMap>(depth); }

    // Reads the type and null flag, then chooses: containers are read item by item with checked
    // counts, and plain types are read again from the start by Qt.
    std::optional<QVariant> readVariant(int depth)
    {
        if (depth > kMaximumDepth)
            return std::nullopt;
        // Remembered so that Qt's reader can later begin at the type, which is consumed below.
        const qint64 start = m_buffer.pos();
        quint32 type = 0;
        qint8 isNull = 0;
        m_stream >> type >> isNull;
        if (!ok())
            return std::nullopt;
        switch (int(type)) {
        // In this stream version an invalid variant has nothing after its type and null flag.
        case QMetaType::UnknownType:
            return QVariant();
        case QMetaType::QVariantMap:
            if (auto map = readMap(depth))
                return QVariant(*map);
            return std::nullopt;
        case QMetaType::QVariantHash:
            if (auto hash = readMapOf<QVariantHash>(depth))
                return QVariant(*hash);
            return std::nullopt;
        case QMetaType::QVariantList: {
            quint32 count = 0;
            if (!readCount(count, kMinimumVariantBytes))
                return std::nullopt;
            QVariantList list;
            for (quint32 i = 0; i < count; ++i) {
                // Lists call this method directly, so they must raise the depth themselves for the
                // limit to hold.
                std::optional<QVariant> item = readVariant(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(*item);
            }
            return QVariant(list);
        }
        case QMetaType::QStringList: {
            quint32 count = 0;
            if (!readCount(count, kMinimumTextBytes))
                return std::nullopt;
            QStringList list;
            // Stops at the first failed read instead of adding empty texts up to the count.
            for (quint32 i = 0; i < count && ok(); ++i) {
                QString item;
                m_stream >> item;
                list.append(item);
            }
            return ok() ? std::optional<QVariant>(list) : std::nullopt;
        }
        default:
            break;
        }
        // Has to come before Qt's reader runs, since that would act on an unchecked count inside
        // the value.
        if (!isCountFree(int(type)))
            return std::nullopt;
        // Qt's variant reader expects the type and null flag too, so the buffer goes back to where
        // they begin.
        m_buffer.seek(start);
        QVariant value;
        m_stream >> value;
        return ok() ? std::optional<QVariant>(value) : std::nullopt;
    }

    // The reader's own copy of the bytes, so it does not depend on the caller's array. The order
    // of these three members matters: they are destroyed in reverse, so the stream goes before its
    // buffer and the buffer before its bytes.
    QByteArray m_bytes;
    QBuffer m_buffer;
    QDataStream m_stream;
};

} // namespace

QString QVariantMapMapStringConverter::toString(const QVariant& value) const
{
    const QVariantMapMap map = value.value<QVariantMapMap>();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kMapMapStreamVersion);
    // The cast selects Qt's stream operator for the plain map, whose layout BoundedReader follows.
    stream << static_cast<const QMap<QString, QVariantMap>&>(map);
    return QString::fromLatin1(bytes.toBase64());
}

QVariant QVariantMapMapStringConverter::fromString(const QString& text, bool* ok) const
{
    BoundedReader reader(QByteArray::fromBase64(text.toUtf8()));
    const std::optional<QVariantMapMap> map = reader.readMapOfMaps();
    // A blank text has no count to read and so gives no map, but it is still reported as readable.
    text::reportReadable(ok, map.has_value(), text);
    return QVariant::fromValue(map.value_or(QVariantMapMap()));
}

} // namespace util::pack
