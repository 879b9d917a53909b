#pragma once

#include <QByteArray>

namespace vornfarm {

// Collects one TCP request frame from bytes arriving in pieces (clients send the version
// byte, both lengths and the stream in separate writes).
class FrameParser
{
public:
    enum class State { NeedMore, Complete, Invalid };

    // Takes the bytes; once the frame is complete or invalid further bytes are ignored.
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // The inflated payload once complete.
    const QByteArray& payload() const { return m_payload; }

private:
    State m_state = State::NeedMore;
    QByteArray m_buffer;
    QByteArray m_payload;
};

} // namespace vornfarm
