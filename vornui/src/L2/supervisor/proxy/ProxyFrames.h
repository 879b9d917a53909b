#pragma once

#include "supervisor/record/NetworkMessage.h"

#include <QByteArray>
#include <QVector>

#include <functional>

// The two wire forms of the supervisor proxy: the live WebSocket frame and the reply of the
// recovery connection. Both are read with the checked stream readers, so a count or size in
// them never allocates more than the bytes that came.
namespace proxy {

enum class FrameStatus {
    Ok,
    NoSerial, // too short to name a serial, or a serial that is not positive
    Corrupt   // the serial was read, the rest was not: the message must be fetched again
};

// Reads one live frame into message (serial, kind, ids; then for the updated kinds one item
// per id, a repeated id reading into the same entry). Kinds outside 0..3, and messages that
// fail holdsWholeRecords(), are corrupt.
FrameStatus decodeLiveFrame(const QByteArray& frame, type::NetworkMessage& message);

// Whether every item of an updated kind carries a record of that kind (a job in a jobs
// message, a worker in a workers message); other kinds carry no items to check.
bool holdsWholeRecords(const type::NetworkMessage& message);

// The 16 bytes of a recovery request: first and last serial, big-endian.
QByteArray recoveryRequest(quint64 first, quint64 last);

// Reads the reply to a request for first..last as its bytes come in, in any chunks: a count,
// then that many messages. Every message must lie in the requested range and hold whole
// records; a count beyond the range, a message outside it or one with a missing or foreign
// record make the reply invalid, and so do more than maxBytes (overBudget()).
// With a sink, each message goes to it as soon as its last byte is in, with the bytes it took,
// and the reader keeps only the bytes of the message still coming; a sink that returns false
// ends the reading (Invalid). Without one, the reader keeps the messages (messages()).
class RecoveryReplyReader
{
public:
    enum class State { NeedMore, Done, Invalid };
    static constexpr qint64 kMaxReplyBytes = qint64(512) << 20;
    using Sink = std::function<bool(type::NetworkMessage&& message, qint64 bytes)>;

    RecoveryReplyReader(quint64 first, quint64 last, qint64 maxBytes = kMaxReplyBytes,
                        Sink sink = {});

    State append(const QByteArray& bytes);
    State state() const { return m_state; }
    bool overBudget() const { return m_overBudget; }
    // How many messages were read so far.
    quint32 read() const { return m_read; }
    // Without a sink: the messages read so far.
    const QVector<type::NetworkMessage>& messages() const { return m_messages; }

private:
    State parse();

    quint64 m_first;
    quint64 m_last;
    qint64 m_maxBytes;
    bool m_overBudget = false;
    QByteArray m_buffer;
    qint64 m_offset = 0;
    qint64 m_received = 0;
    bool m_haveCount = false;
    quint32 m_count = 0;
    quint32 m_read = 0;
    Sink m_sink;
    QVector<type::NetworkMessage> m_messages;
    State m_state = State::NeedMore;
};

} // namespace proxy
