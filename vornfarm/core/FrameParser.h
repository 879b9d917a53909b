#pragma once

#include "FrameCodec.h"

#include <QByteArray>

namespace vornfarm {

// Collects one TCP request frame from bytes arriving in pieces (clients send the version
// byte, both lengths and the stream in separate writes).
class FrameParser
{
public:
    enum class State { NeedMore, Complete, Invalid };

    // Frames announcing more than maxLength bytes, packed or plain, are invalid.
    explicit FrameParser(int maxLength = FrameCodec::kMaxLength)
        : m_maxLength(maxLength)
    {
    }

    // Takes the bytes; once the frame is complete or invalid further bytes are ignored.
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // The inflated payload once complete.
    const QByteArray& payload() const { return m_payload; }
    // Packed plus plain bytes the header announces, once it is in; 0 before.
    qint64 announcedBytes() const { return m_announced; }

private:
    int m_maxLength;
    qint64 m_announced = 0;
    State m_state = State::NeedMore;
    QByteArray m_buffer;
    QByteArray m_payload;
};

} // namespace vornfarm
