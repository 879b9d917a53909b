/*
 * Assembles a single frame across calls: first the header bytes, then the packed stream, then one
 * inflation into the payload. A call carries on from what the members hold, and once the state has
 * left NeedMore, feeding no longer changes it. Size limits and the admission callback come before
 * the stream is stored, so a rejected frame costs only its header.
 */
#include "FrameParser.h"

#include "FrameCodec.h"

namespace vornfarm {

FrameParser::State FrameParser::fail(State state)
{
    m_header = QByteArray();
    m_stream = QByteArray();
    m_payload = QByteArray();
    return m_state = state;
}

FrameParser::State FrameParser::feed(const QByteArray& bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    int used = 0;
    if (m_header.size() < FrameCodec::kHeaderSize) {
        used = qMin(FrameCodec::kHeaderSize - m_header.size(), bytes.size());
        // A 1-byte piece followed by one of 12 bytes fills the header with 1 + 8, and the
        // remaining 4 start the stream.
        m_header.append(bytes.constData(), used);
        if (m_header.isEmpty())
            return m_state;
        // Checked from the first byte, so a wrong version fails without waiting for the other
        // eight.
        if (m_header.at(0) != FrameCodec::kVersion)
            return fail(State::Invalid);
        if (m_header.size() < FrameCodec::kHeaderSize)
            return m_state;
        m_streamLength = FrameCodec::int32At(m_header, 1);
        m_plainLength = FrameCodec::int32At(m_header, 5);
        if (m_streamLength <= 0 || m_plainLength <= 0 || m_streamLength > m_maxLength ||
            m_plainLength > m_maxLength)
            return fail(State::Invalid);
        m_announced = qint64(m_streamLength) + m_plainLength;
        if (m_admit && !m_admit(m_announced))
            return fail(State::Refused);
        // Exactly the announced stream, so that what is held never exceeds what was admitted.
        m_stream.reserve(m_streamLength);
    }
    // Bytes beyond the frame are dropped: one connection carries one request.
    const int take = qMin(m_streamLength - m_stream.size(), bytes.size() - used);
    m_stream.append(bytes.constData() + used, take);
    if (m_stream.size() < m_streamLength)
        return m_state;
    const bool inflated = FrameCodec::inflate(m_stream, m_plainLength, &m_payload);
    m_stream = QByteArray();
    if (!inflated)
        return fail(State::Invalid);
    return m_state = State::Complete;
}

QByteArray FrameParser::takePayload()
{
    QByteArray payload;
    payload.swap(m_payload);
    return payload;
}

void FrameParser::release()
{
    // A complete or refused state survives; only the buffers are emptied.
    if (m_state == State::NeedMore)
        fail(State::Invalid);
    else
        fail(m_state);
}

} // namespace vornfarm
