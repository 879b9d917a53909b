#pragma once

#include "supervisor/record/NetworkMessage.h"

#include <QByteArray>
#include <QVector>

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
// per id, a repeated id reading into the same entry). Kinds outside 0..3 are corrupt.
FrameStatus decodeLiveFrame(const QByteArray& frame, type::NetworkMessage& message);

// XOR with key, byte i with key byte i modulo the key's length.
QByteArray descramble(const QByteArray& frame, const QByteArray& key);

// The 16 bytes of a recovery request: first and last serial, big-endian.
QByteArray recoveryRequest(quint64 first, quint64 last);

// Reads the reply to a request for first..last as its bytes come in, in any chunks: a count,
// then that many messages. Every message must lie in the requested range; a count beyond the
// range, a message outside it or more than kMaxReplyBytes make the reply invalid.
class RecoveryReplyReader
{
public:
    enum class State { NeedMore, Done, Invalid };
    static constexpr qint64 kMaxReplyBytes = qint64(512) << 20;

    RecoveryReplyReader(quint64 first, quint64 last);

    State append(const QByteArray& bytes);
    State state() const { return m_state; }
    // The messages read so far.
    const QVector<type::NetworkMessage>& messages() const { return m_messages; }

private:
    State parse();

    quint64 m_first;
    quint64 m_last;
    QByteArray m_buffer;
    qint64 m_offset = 0;
    qint64 m_received = 0;
    bool m_haveCount = false;
    quint32 m_count = 0;
    QVector<type::NetworkMessage> m_messages;
    State m_state = State::NeedMore;
};

} // namespace proxy
