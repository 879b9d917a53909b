#include "supervisor/record/RecordStream.h"

#include "supervisor/record/ListTable.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>

#include <climits>

namespace type::stream {

namespace {

// Each record's stream fields, in stream order, once for reading and writing: Io is a Reader
// (members by reference) or a Writer (members by const reference).
template<class T> struct Fields;

template<> struct Fields<VornStatusTally>
{
    template<class Io, class R> static void visit(Io& io, R& t)
    {
        io(t.assigned), io(t.active), io(t.done), io(t.complete), io(t.failed), io(t.killed);
        io(t.blocked), io(t.waiting), io(t.suspended), io(t.pending), io(t.running);
        io(t.warning), io(t.badlogin), io(t.unknown), io(t.total);
    }
};

template<> struct Fields<VornWork>
{
    template<class Io, class R> static void visit(Io& io, R& w)
    {
        io(w.name), io(w.host), io(w.data), io(w.result), io(w.status);
        io(w.timeStart), io(w.timeComplete), io(w.id), io(w.subId), io(w.done), io(w.complete);
    }
};

template<> struct Fields<VornSubJob>
{
    template<class Io, class R> static void visit(Io& io, R& s)
    {
        io(s.host), io(s.allocations), io(s.status), io(s.timeStart), io(s.timeComplete);
        io(s.id), io(s.done), io(s.complete);
    }
};

template<> struct Fields<VornCallback>
{
    template<class Io, class R> static void visit(Io& io, R& c)
    {
        io(c.ready), io(c.triggers), io(c.code), io(c.languageString), io(c.id), io(c.count);
    }
};

// Only the top level travels; children stay empty.
template<> struct Fields<VornPackage>
{
    template<class Io, class R> static void visit(Io& io, R& p)
    {
        io(p.name), io(p.value), io(p.objectType);
    }
};

template<> struct Fields<VornJob>
{
    template<class Io, class R> static void visit(Io& io, R& j)
    {
        io(j.numericId), io(j.agenda), io(j.subJobs), io(j.callbacks), io(j.reservations);
        io(j.packages), io(j.hosts), io(j.groups), io(j.omitHosts), io(j.omitGroups);
        io(j.name), io(j.user), io(j.reason), io(j.range), io(j.prototype), io(j.cluster);
        io(j.status), io(j.client), io(j.show), io(j.sequence), io(j.shot), io(j.department);
        io(j.custom1), io(j.custom2), io(j.custom3), io(j.custom4), io(j.custom5);
        io(j.requirements), io(j.restrictions), io(j.todoTally), io(j.cpusTally);
        io(j.timeSubmit), io(j.lastUpdate), io(j.timeStart), io(j.timeComplete), io(j.eta);
        io(j.pgrp), io(j.priority), io(j.cpus), io(j.maxCpus), io(j.todo);
    }
};

template<> struct Fields<VornWorker>
{
    template<class Io, class R> static void visit(Io& io, R& w)
    {
        io(w.subJobs), io(w.resources), io(w.properties), io(w.jobTypes);
        io(w.name), io(w.state), io(w.os), io(w.slot), io(w.runningJobs), io(w.description);
        io(w.cluster), io(w.groups), io(w.restrictions), io(w.locks), io(w.reason);
        io(w.statistics), io(w.address), io(w.macAddress), io(w.flags), io(w.version);
        io(w.patchVersion);
        QString noMember; // a field no member takes; read to keep the rest aligned
        io(noMember);
        io(w.processors), io(w.cores), io(w.memory), io(w.majorVersion), io(w.minorVersion);
        io(w.pointVersion);
    }
};

template<> struct Fields<NetworkMessage>
{
    template<class Io, class R> static void visit(Io& io, R& m)
    {
        io(m.serial), io(m.kind), io(m.data), io(m.ids);
    }
};

// The fewest bytes an element of each form takes: a container count above bytes left / this
// cannot be real.
constexpr qint64 kMinString = 4;
constexpr qint64 kMinVariant = 5; // type and null flag of an invalid variant
constexpr qint64 kMinItemData = 8;
constexpr qint64 kMinMessage = 8 + 4 + 4 + 4;

class Writer
{
public:
    explicit Writer(QDataStream& out)
        : m_out(out)
    {
    }

    void operator()(int value) { m_out << qint32(value); }
    void operator()(quint64 value) { m_out << qint64(value); }
    void operator()(bool value) { m_out << value; }
    void operator()(const QString& value)
    {
        if (value.isNull())
            m_out << QString(QLatin1String(""));
        else
            m_out << value;
    }
    void operator()(const QDateTime& value) { m_out << value; }
    void operator()(const QVariant& value) { m_out << value; }
    void operator()(const QStringList& list) { sequence(list); }
    void operator()(const QList<QVariant>& list) { sequence(list); }
    template<class T> void operator()(const QVector<T>& list) { sequence(list); }
    template<class K, class V> void operator()(const QMap<K, V>& map)
    {
        m_out << quint32(map.size());
        // Qt's own map form: largest key first, every entry of a repeated key.
        for (auto it = map.end(); it != map.begin();) {
            --it;
            (*this)(it.key());
            (*this)(it.value());
        }
    }
    void operator()(const RowCells& cells)
    {
        // As a map of the cells: largest column first.
        m_out << quint32(cells.size());
        for (int i = cells.size() - 1; i >= 0; --i) {
            (*this)(cells.cellAt(i).column);
            (*this)(cells.cellAt(i).value);
        }
    }
    void operator()(const VornItemData& item)
    {
        m_out << qint32(item.kind);
        (*this)(item.values);
        const VornElement* element = item.element.get();
        if (item.kind == list::JobKind)
            body(element ? element->asJob() : nullptr);
        else if (item.kind == list::WorkerKind)
            body(element ? element->asWorker() : nullptr);
    }
    template<class T> void operator()(const T& record) { Fields<T>::visit(*this, record); }

private:
    template<class C> void sequence(const C& container)
    {
        m_out << quint32(container.size());
        for (const auto& element : container)
            (*this)(element);
    }
    // A kind whose record is missing still gets a body, so the stream stays readable.
    template<class R> void body(const R* record) { (*this)(record ? *record : R()); }

    QDataStream& m_out;
};

// The size of a default element in the stream, which no element of its form undercuts.
template<class T> qint64 minimumSize()
{
    static const qint64 size = [] {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        Writer writer(out);
        writer(T());
        return qint64(bytes.size());
    }();
    return size;
}

class Reader
{
public:
    explicit Reader(QDataStream& in)
        : m_in(in)
    {
    }

    bool ok() const { return m_in.status() == QDataStream::Ok; }

    void operator()(int& value)
    {
        qint32 read = 0;
        m_in >> read;
        value = read;
    }
    void operator()(quint64& value)
    {
        qint64 read = 0;
        m_in >> read;
        value = quint64(read);
    }
    void operator()(bool& value) { m_in >> value; }
    void operator()(QString& value) { m_in >> value; }
    void operator()(QDateTime& value);
    void operator()(QVariant& value);
    void operator()(QStringList& list) { sequence(list, kMinString); }
    void operator()(QList<QVariant>& list) { sequence(list, kMinVariant); }
    template<class T> void operator()(QVector<T>& list) { sequence(list, minimumSize<T>()); }
    void operator()(QMap<QString, QString>& map) { multiMap(map, 2 * kMinString); }
    void operator()(RowCells& cells)
    {
        // A repeated column keeps the value read last, as a lookup in a map would.
        pairs<int, QVariant>(cells, 4 + kMinVariant,
                             [&cells](int column, const QVariant& value) {
                                 cells.insert(column, value);
                             });
    }
    void operator()(VornItemModelData& map) { multiMap(map, kMinVariant + kMinItemData); }
    void operator()(VornItemData& item);
    template<class T> void operator()(T& record)
    {
        if (!ok()) {
            record = T();
            return;
        }
        Fields<T>::visit(*this, record);
        if (!ok())
            record = T();
    }

private:
    // Reads a count and checks it against the bytes left: false (with the stream marked past
    // its end, as a short read would) when that many elements cannot follow.
    bool readCount(quint32& count, qint64 minimumElementSize)
    {
        count = 0;
        if (!ok())
            return false;
        m_in >> count;
        if (!ok())
            return false;
        const QIODevice* device = m_in.device();
        const qint64 left = device ? device->bytesAvailable() : 0;
        if (count > quint32(INT_MAX) || qint64(count) * minimumElementSize > left) {
            m_in.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        return true;
    }

    template<class C> void sequence(C& container, qint64 minimumElementSize)
    {
        container.clear();
        quint32 count = 0;
        if (!readCount(count, minimumElementSize))
            return;
        container.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            typename C::value_type element;
            (*this)(element);
            if (!ok()) {
                container.clear();
                return;
            }
            container.append(std::move(element));
        }
    }

    // Key and value pairs after their count; insert takes each pair read.
    template<class K, class V, class C, class Insert>
    void pairs(C& container, qint64 minimumPairSize, Insert insert)
    {
        container.clear();
        quint32 count = 0;
        if (!readCount(count, minimumPairSize))
            return;
        for (quint32 i = 0; i < count; ++i) {
            K key;
            V value;
            (*this)(key);
            (*this)(value);
            if (!ok()) {
                container.clear();
                return;
            }
            insert(key, value);
        }
    }

    template<class K, class V> void multiMap(QMap<K, V>& map, qint64 minimumPairSize)
    {
        // A repeated key keeps every value; a lookup finds the one read last.
        pairs<K, V>(map, minimumPairSize, [&map](const K& key, const V& value) {
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            map.insertMulti(key, value);
            QT_WARNING_POP
        });
    }

    // Reads a body into a copy of the record the item holds (or a new one), so that a record
    // shared with others is never changed in place, and takes it only when the read succeeds.
    template<class R> void body(VornItemData& item, const R* held)
    {
        auto record = held ? std::make_shared<R>(*held) : std::make_shared<R>();
        (*this)(*record);
        item.element = std::move(record);
    }

    QDataStream& m_in;
};

bool isPlainValueType(quint32 type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}

// Qt's own form, but a date-time in a named time zone is refused: the zone would come from
// the stream, and one that does not load leaves a date-time Qt cannot even write again.
void Reader::operator()(QDateTime& value)
{
    value = QDateTime();
    QDate date;
    QTime time;
    qint8 spec = 0;
    m_in >> date >> time >> spec;
    if (!ok())
        return;
    switch (spec) {
    case Qt::LocalTime:
    case Qt::UTC:
        value = QDateTime(date, time, Qt::TimeSpec(spec));
        break;
    case Qt::OffsetFromUTC: {
        qint32 offset = 0;
        m_in >> offset;
        if (ok())
            value = QDateTime(date, time, Qt::OffsetFromUTC, offset);
        break;
    }
    default:
        m_in.setStatus(QDataStream::ReadCorruptData);
        break;
    }
}

void Reader::operator()(QVariant& value)
{
    value = QVariant();
    if (!ok())
        return;
    quint32 type = 0;
    qint8 isNull = 0;
    m_in >> type >> isNull;
    if (!ok() || type == QMetaType::UnknownType)
        return;
    if (type == QMetaType::QStringList) {
        QStringList list;
        (*this)(list);
        if (ok())
            value = list;
        return;
    }
    if (type == QMetaType::QDateTime) {
        QDateTime dateTime;
        (*this)(dateTime);
        if (ok())
            value = dateTime;
        return;
    }
    // Other types could nest without bound or name arbitrary registered types.
    if (!isPlainValueType(type)) {
        m_in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    QVariant read(int(type), nullptr);
    if (!QMetaType::load(m_in, int(type), read.data()))
        m_in.setStatus(QDataStream::ReadCorruptData);
    if (ok())
        value = read;
}

void Reader::operator()(VornItemData& item)
{
    if (ok()) {
        (*this)(item.kind);
        (*this)(item.values);
        const VornElement* held = item.element.get();
        if (item.kind == list::JobKind)
            body(item, held ? held->asJob() : nullptr);
        else if (item.kind == list::WorkerKind)
            body(item, held ? held->asWorker() : nullptr);
        else
            item.element.reset();
    }
    if (!ok()) {
        item.values.clear();
        item.element.reset();
    }
}

// A heap block as glibc's allocator hands it out: the request and its size word, in steps of
// 16 bytes, 32 at least.
constexpr qint64 heapBlock(qint64 bytes)
{
    return qMax<qint64>(32, (bytes + 8 + 15) & ~qint64(15));
}

// Adds up the heap a decoded record holds beyond its own place: the blocks of its texts,
// vectors, lists and maps, and of the records its items own.
class Sizer
{
public:
    qint64 bytes = 0;

    void operator()(int) {}
    void operator()(quint64) {}
    void operator()(bool) {}
    void operator()(const QString& value)
    {
        // Shared empty texts and literals own no block.
        if (value.capacity() > 0)
            bytes += heapBlock(kArrayHeader + (qint64(value.capacity()) + 1) * 2);
    }
    void operator()(const QDateTime& value)
    {
        // Local and UTC times sit in the value itself; others own a private block.
        if (value.timeSpec() != Qt::LocalTime && value.timeSpec() != Qt::UTC)
            bytes += heapBlock(kDateTimePrivate);
    }
    void operator()(const QVariant& value)
    {
        // Texts, lists and date-times are held within the variant; their own blocks count.
        switch (value.userType()) {
        case QMetaType::QString:
            (*this)(*static_cast<const QString*>(value.constData()));
            break;
        case QMetaType::QStringList:
            (*this)(*static_cast<const QStringList*>(value.constData()));
            break;
        case QMetaType::QDateTime:
            (*this)(*static_cast<const QDateTime*>(value.constData()));
            break;
        default:
            break;
        }
    }
    void operator()(const QStringList& list)
    {
        listBlock(list.size());
        for (const QString& text : list)
            (*this)(text);
    }
    void operator()(const QList<QVariant>& list)
    {
        // A list keeps each variant in a block of its own.
        listBlock(list.size());
        bytes += qint64(list.size()) * heapBlock(qint64(sizeof(QVariant)));
        for (const QVariant& value : list)
            (*this)(value);
    }
    template<class T> void operator()(const QVector<T>& vector)
    {
        if (vector.capacity() > 0)
            bytes += heapBlock(kArrayHeader + qint64(vector.capacity()) * qint64(sizeof(T)));
        for (const T& element : vector)
            (*this)(element);
    }
    template<class K, class V> void operator()(const QMap<K, V>& map)
    {
        if (map.isEmpty())
            return;
        bytes += heapBlock(qint64(sizeof(QMapDataBase)));
        bytes += qint64(map.size()) * heapBlock(qint64(sizeof(QMapNode<K, V>)));
        for (auto it = map.begin(); it != map.end(); ++it) {
            (*this)(it.key());
            (*this)(it.value());
        }
    }
    void operator()(const RowCells& cells)
    {
        if (!cells.isEmpty())
            bytes += heapBlock(kArrayHeader + qint64(cells.size()) * qint64(sizeof(RowCell)));
        for (const QVariant& value : cells)
            (*this)(value);
    }
    void operator()(const VornItemData& item)
    {
        (*this)(item.values);
        const VornElement* element = item.element.get();
        if (const VornJob* job = element ? element->asJob() : nullptr)
            owned(*job);
        else if (const VornWorker* worker = element ? element->asWorker() : nullptr)
            owned(*worker);
    }
    template<class T> void operator()(const T& record) { Fields<T>::visit(*this, record); }

private:
    static constexpr qint64 kArrayHeader = qint64(sizeof(QArrayData));
    // A list's header: reference count, room, first and last place.
    static constexpr qint64 kListHeader = 16;
    static constexpr qint64 kDateTimePrivate = 48;
    // What a shared pointer made in one block adds: its counts and their table.
    static constexpr qint64 kSharedCounts = 16;

    void listBlock(int size)
    {
        if (size > 0)
            bytes += heapBlock(kListHeader + qint64(size) * qint64(sizeof(void*)));
    }
    template<class R> void owned(const R& record)
    {
        bytes += heapBlock(kSharedCounts + qint64(sizeof(R)));
        (*this)(record);
    }
};

template<class T> QDataStream& read(QDataStream& in, T& target)
{
    Reader reader(in);
    reader(target);
    return in;
}

template<class T> QDataStream& write(QDataStream& out, const T& source)
{
    Writer writer(out);
    writer(source);
    return out;
}

} // namespace

QDataStream& readItemData(QDataStream& in, VornItemData& item)
{
    return read(in, item);
}

QDataStream& readJobBody(QDataStream& in, VornJob& job)
{
    return read(in, job);
}

QDataStream& readWorkerBody(QDataStream& in, VornWorker& worker)
{
    return read(in, worker);
}

QDataStream& readStatusTally(QDataStream& in, VornStatusTally& tally)
{
    return read(in, tally);
}

QDataStream& readWorkItems(QDataStream& in, QVector<VornWork>& items)
{
    return read(in, items);
}

QDataStream& readSubJobs(QDataStream& in, QVector<VornSubJob>& subJobs)
{
    return read(in, subJobs);
}

QDataStream& readCallbacks(QDataStream& in, QVector<VornCallback>& callbacks)
{
    return read(in, callbacks);
}

QDataStream& readPackages(QDataStream& in, QVector<VornPackage>& packages)
{
    return read(in, packages);
}

QDataStream& readStringMap(QDataStream& in, QMap<QString, QString>& map)
{
    return read(in, map);
}

QDataStream& readStringList(QDataStream& in, QStringList& list)
{
    return read(in, list);
}

QDataStream& readRecordMap(QDataStream& in, VornItemModelData& map)
{
    return read(in, map);
}

QDataStream& readMessage(QDataStream& in, NetworkMessage& message)
{
    return read(in, message);
}

QDataStream& readMessages(QDataStream& in, QVector<NetworkMessage>& messages)
{
    return read(in, messages);
}

QDataStream& readVariant(QDataStream& in, QVariant& value)
{
    return read(in, value);
}

QDataStream& readVariantList(QDataStream& in, QList<QVariant>& list)
{
    return read(in, list);
}

QDataStream& writeItemData(QDataStream& out, const VornItemData& item)
{
    return write(out, item);
}

QDataStream& writeJobBody(QDataStream& out, const VornJob& job)
{
    return write(out, job);
}

QDataStream& writeWorkerBody(QDataStream& out, const VornWorker& worker)
{
    return write(out, worker);
}

QDataStream& writeRecordMap(QDataStream& out, const VornItemModelData& map)
{
    return write(out, map);
}

QDataStream& writeMessage(QDataStream& out, const NetworkMessage& message)
{
    return write(out, message);
}

QDataStream& writeMessages(QDataStream& out, const QVector<NetworkMessage>& messages)
{
    return write(out, messages);
}

QDataStream& writeLiveFrame(QDataStream& out, const NetworkMessage& message)
{
    Writer writer(out);
    writer(message.serial), writer(message.kind), writer(message.ids);
    if (message.kind == NetworkMessage::JobsUpdated ||
        message.kind == NetworkMessage::WorkersUpdated) {
        for (const QVariant& id : message.ids) {
            VornItemData item = message.data.value(id);
            item.kind = message.kind; // the updated kinds name their body kinds
            writer(item);
        }
    }
    return out;
}

qint64 heapBytes(const NetworkMessage& message)
{
    Sizer sizer;
    sizer(message);
    return qint64(sizeof(NetworkMessage)) + sizer.bytes;
}

} // namespace type::stream
