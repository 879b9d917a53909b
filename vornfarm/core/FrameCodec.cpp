#include "FrameCodec.h"

#include <zlib.h>

namespace vornfarm {

void FrameCodec::appendInt32(QByteArray& bytes, qint32 value)
{
    const quint32 v = quint32(value);
    bytes.append(char(v >> 24));
    bytes.append(char(v >> 16));
    bytes.append(char(v >> 8));
    bytes.append(char(v));
}

qint32 FrameCodec::int32At(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + offset);
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) |
                  quint32(p[3]));
}

QByteArray FrameCodec::encodeFrame(const QByteArray& payload, Fault fault)
{
    if (payload.isEmpty())
        return QByteArray();
    uLongf streamLength = compressBound(uLong(payload.size()));
    QByteArray stream(int(streamLength), Qt::Uninitialized);
    // A job list of tens of megabytes takes half a second at the default level and a fifth
    // of it at the fastest, for a stream a third bigger; small replies keep the default.
    const int level = payload.size() >= kFastCompressionFrom ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &streamLength,
                  reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()),
                  level) != Z_OK)
        return QByteArray();
    stream.truncate(int(streamLength));
    if (fault == Fault::BadZlib) {
        // Same length, but no zlib header and no valid deflate data.
        stream.fill(char(0xFF));
    }

    QByteArray frame;
    frame.reserve(kHeaderSize + stream.size());
    frame.append(fault == Fault::BadVersion ? char(3) : kVersion);
    appendInt32(frame, stream.size());
    appendInt32(frame, fault == Fault::ZeroLength ? 0 : payload.size());
    if (fault == Fault::Truncate)
        frame.append(stream.constData(), stream.size() / 2);
    else
        frame.append(stream);
    return frame;
}

bool FrameCodec::inflate(const QByteArray& stream, int plainLength, QByteArray* plain)
{
    if (plainLength <= 0 || plainLength > kMaxLength)
        return false;
    // One byte of room beyond the announced length shows a stream that inflates to more.
    QByteArray out(plainLength + 1, Qt::Uninitialized);
    uLongf outLength = uLongf(out.size());
    const int result =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                   reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size()));
    if (result != Z_OK || outLength != uLongf(plainLength))
        return false;
    out.truncate(plainLength);
    *plain = out;
    return true;
}

QByteArray FrameCodec::encodeDatagram(const QByteArray& payload)
{
    QByteArray datagram;
    datagram.reserve(kDatagramHeaderSize + payload.size());
    datagram.append(kVersion);
    appendInt32(datagram, payload.size());
    datagram.append(payload);
    return datagram;
}

bool FrameCodec::decodeDatagram(const QByteArray& datagram, QByteArray* payload)
{
    if (datagram.size() <= kDatagramHeaderSize || datagram.at(0) != kVersion)
        return false;
    const qint32 length = int32At(datagram, 1);
    if (length < 1 || length + kDatagramHeaderSize >= kMaxDatagram ||
        length != datagram.size() - kDatagramHeaderSize)
        return false;
    *payload = datagram.mid(kDatagramHeaderSize);
    return true;
}

} // namespace vornfarm
