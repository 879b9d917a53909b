#include "FrameParser.h"

#include "FrameCodec.h"

namespace vornfarm {

FrameParser::State FrameParser::feed(const QByteArray& bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    m_buffer.append(bytes);
    if (m_buffer.isEmpty())
        return m_state;
    if (m_buffer.at(0) != FrameCodec::kVersion)
        return m_state = State::Invalid;
    if (m_buffer.size() < FrameCodec::kHeaderSize)
        return m_state;
    const qint32 streamLength = FrameCodec::int32At(m_buffer, 1);
    const qint32 plainLength = FrameCodec::int32At(m_buffer, 5);
    if (streamLength <= 0 || plainLength <= 0 || streamLength > m_maxLength ||
        plainLength > m_maxLength)
        return m_state = State::Invalid;
    m_announced = qint64(streamLength) + plainLength;
    if (m_buffer.size() < FrameCodec::kHeaderSize + streamLength)
        return m_state;
    // Bytes beyond the frame are ignored: one connection carries one request.
    const QByteArray stream = m_buffer.mid(FrameCodec::kHeaderSize, streamLength);
    m_buffer.clear();
    if (!FrameCodec::inflate(stream, plainLength, &m_payload))
        return m_state = State::Invalid;
    return m_state = State::Complete;
}

} // namespace vornfarm
