#pragma once

#include <QByteArray>

namespace vornfarm {

// The two frames of the farm protocol. TCP: 02 | C:int32 BE | P:int32 BE | C bytes of zlib
// stream inflating to P bytes. UDP: 02 | L:int32 BE | L plain bytes.
class FrameCodec
{
public:
    static constexpr char kVersion = 2;
    static constexpr int kHeaderSize = 9;
    static constexpr int kDatagramHeaderSize = 5;
    static constexpr int kMaxDatagram = 65535;
    // Larger lengths are refused before anything is allocated. A submission of a million
    // frames is about 250 MB: every agenda item carries every field of its record.
    static constexpr int kMaxLength = 384 * 1024 * 1024;
    // Payloads from this size on are compressed at zlib's fastest level.
    static constexpr int kFastCompressionFrom = 1024 * 1024;
    // The largest request is a submission; a server refuses larger ones before inflating
    // anything.
    static constexpr int kMaxRequestLength = kMaxLength;

    // Deliberately broken replies, for testing how a client copes.
    enum class Fault { None, Truncate, BadVersion, ZeroLength, BadZlib };

    // The whole frame, written with one send so that a client reading each length with a
    // single receive gets it whole. Empty when the payload is empty or does not compress.
    static QByteArray encodeFrame(const QByteArray& payload, Fault fault = Fault::None);
    // Inflates a stream that must give exactly plainLength bytes; false otherwise.
    static bool inflate(const QByteArray& stream, int plainLength, QByteArray* plain);

    static QByteArray encodeDatagram(const QByteArray& payload);
    // False for a datagram that is short, of another version, or whose length field does not
    // match the bytes received.
    static bool decodeDatagram(const QByteArray& datagram, QByteArray* payload);

    static void appendInt32(QByteArray& bytes, qint32 value);
    static qint32 int32At(const QByteArray& bytes, int offset);
};

} // namespace vornfarm
