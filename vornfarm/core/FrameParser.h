#pragma once

#include "FrameCodec.h"

#include <QByteArray>

#include <functional>

namespace vornfarm {

// Collects one TCP request frame from bytes arriving in pieces (clients send the version
// byte, both lengths and the stream in separate writes).
class FrameParser
{
public:
    enum class State { NeedMore, Complete, Invalid, Refused };
    // Asked once, as soon as the header is in and before any byte of the stream is kept or
    // inflated, with the packed plus plain bytes the frame announces; false refuses the frame.
    using Admission = std::function<bool(qint64 announcedBytes)>;

    // Frames announcing more than maxLength bytes, packed or plain, are invalid.
    explicit FrameParser(int maxLength = FrameCodec::kMaxLength, Admission admit = {})
        : m_maxLength(maxLength)
        , m_admit(std::move(admit))
    {
    }

    // Takes the bytes; once the frame is complete, invalid or refused further bytes are
    // ignored. Bytes beyond the announced stream are never kept.
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // The inflated payload once complete.
    const QByteArray& payload() const { return m_payload; }
    // The payload, which the parser no longer holds afterwards.
    QByteArray takePayload();
    // Packed plus plain bytes the header announces, once it is in; 0 before.
    qint64 announcedBytes() const { return m_announced; }
    // Frees what the parser holds; a frame not complete yet is invalid from then on.
    void release();

private:
    State fail(State state);

    int m_maxLength;
    Admission m_admit;
    qint64 m_announced = 0;
    qint32 m_streamLength = 0;
    qint32 m_plainLength = 0;
    State m_state = State::NeedMore;
    QByteArray m_header;
    QByteArray m_stream;
    QByteArray m_payload;
};

} // namespace vornfarm
