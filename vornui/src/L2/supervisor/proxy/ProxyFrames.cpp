/*
 * Reads the proxy's messages from their two wire forms and writes the request for lost ones.
 * decodeLiveFrame() takes one complete frame, while RecoveryReplyReader collects chunks and parses
 * as many whole messages as they hold. Both pass each message through holdsWholeRecords() before
 * accepting it.
 */
#include "supervisor/proxy/ProxyFrames.h"

#include "supervisor/record/RecordStream.h"

#include <QBuffer>
#include <QDataStream>

namespace proxy {

FrameStatus decodeLiveFrame(const QByteArray& frame, type::NetworkMessage& message)
{
    message = type::NetworkMessage();
    QDataStream in(frame);
    qint64 serial = 0;
    in >> serial;
    if (in.status() != QDataStream::Ok || serial <= 0)
        return FrameStatus::NoSerial;
    // Set before the rest is read, so that on Corrupt the caller knows which serial to fetch
    // again.
    message.serial = quint64(serial);
    qint32 kind = 0;
    in >> kind;
    message.kind = kind;
    type::stream::readVariantList(in, message.ids);
    if (in.status() != QDataStream::Ok || kind < type::NetworkMessage::JobsUpdated ||
        kind > type::NetworkMessage::WorkersRemoved)
        return FrameStatus::Corrupt;
    if (kind == type::NetworkMessage::JobsUpdated || kind == type::NetworkMessage::WorkersUpdated) {
        for (const QVariant& id : qAsConst(message.ids)) {
            type::stream::readItemData(in, message.data[id]);
            if (in.status() != QDataStream::Ok)
                return FrameStatus::Corrupt;
        }
    }
    return holdsWholeRecords(message) ? FrameStatus::Ok : FrameStatus::Corrupt;
}

bool holdsWholeRecords(const type::NetworkMessage& message)
{
    const bool jobs = message.kind == type::NetworkMessage::JobsUpdated;
    if (!jobs && message.kind != type::NetworkMessage::WorkersUpdated)
        return true;
    // The item kinds of the stream: 0 a job body follows, 2 a worker body.
    const int itemKind = jobs ? 0 : 2;
    for (const type::VornItemData& item : message.data) {
        // The null test must come before asJob() and asWorker(), which are called through the
        // pointer.
        const type::VornElement* element = item.element.get();
        if (item.kind != itemKind || !element || (jobs ? !element->asJob() : !element->asWorker()))
            return false;
    }
    return true;
}

QByteArray recoveryRequest(quint64 first, quint64 last)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint64(first) << qint64(last);
    return bytes;
}

// maxBytes can lower the built-in limit but not raise it.
RecoveryReplyReader::RecoveryReplyReader(quint64 first, quint64 last, qint64 maxBytes, Sink sink)
    : m_first(first)
    , m_last(last)
    , m_maxBytes(qMin(maxBytes, kMaxReplyBytes))
    , m_sink(std::move(sink))
{
}

RecoveryReplyReader::State RecoveryReplyReader::append(const QByteArray& bytes)
{
    // Done and Invalid are final: later bytes are ignored.
    if (m_state != State::NeedMore)
        return m_state;
    // Counts everything received, including bytes already parsed and dropped from the buffer.
    m_received += bytes.size();
    if (m_received > m_maxBytes) {
        m_overBudget = true;
        return m_state = State::Invalid;
    }
    m_buffer.append(bytes);
    return m_state = parse();
}

RecoveryReplyReader::State RecoveryReplyReader::parse()
{
    QBuffer device(&m_buffer);
    device.open(QIODevice::ReadOnly);
    device.seek(m_offset);
    QDataStream in(&device);
    if (!m_haveCount) {
        in >> m_count;
        if (in.status() != QDataStream::Ok)
            return State::NeedMore;
        // For 5..7 a count up to 3 passes. The order test comes first because the unsigned
        // subtraction would wrap; a reversed range accepts only a count of 0.
        if (m_first > m_last || m_count > m_last - m_first + 1)
            return m_count == 0 ? State::Done : State::Invalid;
        m_haveCount = true;
        m_offset = device.pos();
    }
    bool taken = true;
    while (m_read < m_count && taken) {
        type::NetworkMessage message;
        type::stream::readMessage(in, message);
        // The message is still incomplete. m_offset stays at its start, so the next call reads it
        // again from there.
        if (in.status() == QDataStream::ReadPastEnd)
            break;
        if (in.status() != QDataStream::Ok || message.serial < m_first || message.serial > m_last ||
            !holdsWholeRecords(message))
            return State::Invalid;
        const qint64 bytes = device.pos() - m_offset;
        m_offset = device.pos();
        ++m_read;
        if (m_sink)
            taken = m_sink(std::move(message), bytes);
        else
            m_messages.append(std::move(message));
    }
    // Keep only what is still to be read.
    device.close();
    // The device is closed first because it reads from m_buffer. The remaining bytes now start at
    // 0, hence the reset offset.
    m_buffer.remove(0, int(m_offset));
    m_offset = 0;
    if (!taken)
        return State::Invalid;
    return m_read == m_count ? State::Done : State::NeedMore;
}

} // namespace proxy
