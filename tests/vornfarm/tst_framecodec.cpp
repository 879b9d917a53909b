/*
 * Holds the wire format to its layout from both ends: frames from FrameCodec are read back by
 * offset, by zlib and by FrameParser, and malformed ones must be turned down. A frame is a version
 * byte of 2, the stream length at offset 1, the plain length at offset 5 and a zlib stream from
 * offset 9. The parser takes it in pieces, puts the announced bytes to its callback once the
 * header is in, and ends in Complete, Refused or Invalid. Datagrams have one length and are
 * decoded in a single call.
 */
#include "FrameCodec.h"
#include "FrameParser.h"

#include <QtTest>

#include <zlib.h>

using vornfarm::FrameCodec;
using vornfarm::FrameParser;

namespace {

// Takes the lengths as given, so a test can announce what the bytes behind it do not keep. The
// result is 1 + 4 + 4 = 9 bytes.
QByteArray header(char version, qint32 streamLength, qint32 plainLength)
{
    QByteArray bytes(1, version);
    FrameCodec::appendInt32(bytes, streamLength);
    FrameCodec::appendInt32(bytes, plainLength);
    return bytes;
}

// Goes to zlib directly, so the rows built on it do not depend on FrameCodec's own compression.
QByteArray zlibStream(const QByteArray& plain)
{
    // The worst case, so the output fits even when it grows; compress() then lowers length to what
    // it wrote.
    uLongf length = compressBound(uLong(plain.size()));
    QByteArray stream(int(length), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(stream.data()), &length,
             reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()));
    stream.truncate(int(length));
    return stream;
}

} // namespace

class TestFrameCodec : public QObject
{
    Q_OBJECT

private slots:
    void frameLayout_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small, default level") << 1000;
        QTest::newRow("a big list, fastest level") << FrameCodec::kFastCompressionFrom + 7;
    }

    void frameLayout()
    {
        QFETCH(int, size);
        QByteArray payload(size, 'x');
        // At size 1000 the bytes 0, 97, ... 970 become 0 to 10. A shifted or lost piece then shows
        // in the comparison, which a run of equal bytes would hide.
        for (int i = 0; i < size; i += 97)
            payload[i] = char(i / 97);
        const QByteArray frame = FrameCodec::encodeFrame(payload);
        QCOMPARE(frame.at(0), char(2));
        const int streamLength = FrameCodec::int32At(frame, 1);
        QCOMPARE(FrameCodec::int32At(frame, 5), size);
        QCOMPARE(frame.size(), FrameCodec::kHeaderSize + streamLength);
        // a standard zlib stream
        QByteArray plain(size, Qt::Uninitialized);
        // uncompress() reads this as the room it has: a stream that inflates to more than size
        // gives Z_BUF_ERROR, not Z_OK.
        uLongf plainLength = uLongf(size);
        QCOMPARE(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLength,
                            reinterpret_cast<const Bytef*>(frame.constData() + 9),
                            uLong(streamLength)),
                 Z_OK);
        QCOMPARE(plain, payload);
        QVERIFY(FrameCodec::encodeFrame(QByteArray()).isEmpty()); // P is never 0
    }

    void faults()
    {
        const QByteArray payload("a reply payload that compresses");
        const QByteArray good = FrameCodec::encodeFrame(payload);
        const int streamLength = FrameCodec::int32At(good, 1);

        const QByteArray truncated = FrameCodec::encodeFrame(payload, FrameCodec::Fault::Truncate);
        // The header still promises the whole stream, so a reader is left waiting for bytes that
        // do not come.
        QCOMPARE(FrameCodec::int32At(truncated, 1), streamLength);
        QVERIFY(truncated.size() < good.size());

        QCOMPARE(FrameCodec::encodeFrame(payload, FrameCodec::Fault::BadVersion).at(0), char(3));
        QCOMPARE(
            FrameCodec::int32At(FrameCodec::encodeFrame(payload, FrameCodec::Fault::ZeroLength), 5),
            0);

        const QByteArray badStream = FrameCodec::encodeFrame(payload, FrameCodec::Fault::BadZlib);
        QCOMPARE(badStream.size(), good.size());
        QByteArray plain;
        QVERIFY(!FrameCodec::inflate(badStream.mid(9), payload.size(), &plain));
        QVERIFY(FrameCodec::inflate(good.mid(9), payload.size(), &plain));
        QCOMPARE(plain, payload);
    }

    void parserTakesPieces()
    {
        const QByteArray payload(5000, 'p');
        const QByteArray frame = FrameCodec::encodeFrame(payload);
        FrameParser parser;
        // byte by byte, as a slow client might send it
        for (int i = 0; i + 1 < frame.size(); ++i)
            QCOMPARE(parser.feed(frame.mid(i, 1)), FrameParser::State::NeedMore);
        // The loop stopped one byte short: this byte alone must turn NeedMore into Complete.
        QCOMPARE(parser.feed(frame.right(1)), FrameParser::State::Complete);
        QCOMPARE(parser.payload(), payload);
        // trailing bytes change nothing
        QCOMPARE(parser.feed("junk"), FrameParser::State::Complete);
    }

    void parserAsksBeforeKeepingTheStream_data()
    {
        QTest::addColumn<int>("pieceSize"); // 0: the whole frame at once
        QTest::addColumn<bool>("admitted");
        QTest::newRow("whole frame, refused") << 0 << false;
        QTest::newRow("whole frame, admitted") << 0 << true;
        QTest::newRow("byte by byte, refused") << 1 << false;
        QTest::newRow("in pieces, admitted") << 7 << true;
    }

    void parserAsksBeforeKeepingTheStream()
    {
        QFETCH(int, pieceSize);
        QFETCH(bool, admitted);
        // A bomb: a few kilobytes that inflate to four megabytes, with bytes after it.
        const QByteArray payload(4 * 1024 * 1024, '\0');
        const QByteArray frame = FrameCodec::encodeFrame(payload);
        // The callback is given stream and plain length together, here the compressed size plus
        // 4194304.
        const qint64 announced = qint64(frame.size() - FrameCodec::kHeaderSize) + payload.size();
        QList<qint64> asked;
        FrameParser parser(FrameCodec::kMaxLength, [&](qint64 bytes) {
            asked << bytes;
            return admitted;
        });
        const QByteArray sent = frame + QByteArray(100, 'x');
        FrameParser::State state = FrameParser::State::NeedMore;
        // With pieceSize 0 the step is the whole length and mid() gets -1, meaning up to the end,
        // so the loop runs once.
        for (int at = 0; at<sent.size(); at += pieceSize> 0 ? pieceSize : sent.size()) {
            state = parser.feed(sent.mid(at, pieceSize > 0 ? pieceSize : -1));
            // By now at + 1 bytes are in. Up to index 7 the 9-byte header is incomplete and
            // nothing may be asked; index 8 completes it.
            if (at + 1 < FrameCodec::kHeaderSize && pieceSize == 1)
                QVERIFY(asked.isEmpty());
        }
        // Asked once, with both announced lengths, before anything was inflated.
        QCOMPARE(asked, QList<qint64>{announced});
        // In the rows with pieces, feeding went on after the decision, so this also shows that
        // later bytes do not undo it.
        QCOMPARE(state, admitted ? FrameParser::State::Complete : FrameParser::State::Refused);
        QCOMPARE(parser.announcedBytes(), announced);
        if (!admitted) {
            QVERIFY(parser.payload().isEmpty());
            return;
        }
        QCOMPARE(parser.takePayload(), payload);
        QVERIFY(parser.payload().isEmpty()); // the caller has it; the parser holds nothing
    }

    void parserRefuses_data()
    {
        // Rows that end after the header must fail on the header alone: a parser that waited for
        // the stream would answer NeedMore.
        QTest::addColumn<QByteArray>("frame");
        const QByteArray plain("twelve bytes");
        const QByteArray stream = zlibStream(plain);
        QTest::newRow("version 3") << header(3, stream.size(), plain.size()) + stream;
        QTest::newRow("stream length 0") << header(2, 0, plain.size());
        QTest::newRow("plain length 0") << header(2, stream.size(), 0) + stream;
        QTest::newRow("negative length") << header(2, -5, plain.size());
        QTest::newRow("over the longest frame")
            << header(2, FrameCodec::kMaxLength + 1, plain.size());
        QTest::newRow("plain over the longest frame")
            << header(2, stream.size(), FrameCodec::kMaxLength + 1) + stream;
        // The stream yields 12 bytes where the header says 13, and 11 in the next row: the plain
        // length must match exactly, not just be large enough.
        QTest::newRow("inflates short") << header(2, stream.size(), plain.size() + 1) + stream;
        QTest::newRow("inflates long") << header(2, stream.size(), plain.size() - 1) + stream;
        QTest::newRow("not zlib") << header(2, 4, 4) + QByteArray("\xff\xff\xff\xff", 4);
    }

    void parserRefuses()
    {
        QFETCH(QByteArray, frame);
        FrameParser parser;
        QCOMPARE(parser.feed(frame), FrameParser::State::Invalid);
    }

    void datagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::newRow("good") << FrameCodec::encodeDatagram("hello") << true;
        QTest::newRow("five bytes") << FrameCodec::encodeDatagram(QByteArray()) << false;
        QByteArray wrongVersion = FrameCodec::encodeDatagram("hello");
        wrongVersion[0] = 3;
        QTest::newRow("version 3") << wrongVersion << false;
        // The whole datagram is 5 + 5 = 10 bytes; cut to 8, it holds 3 of the 5 it announces.
        QTest::newRow("announces more") << FrameCodec::encodeDatagram("hello").left(8) << false;
        QByteArray huge(1, 2);
        // The announced length is true here, so the size itself has to be the ground for refusal.
        FrameCodec::appendInt32(huge, 65530);
        huge += QByteArray(65530, 'x');
        QTest::newRow("too long") << huge << false;
    }

    void datagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        QByteArray payload;
        QCOMPARE(FrameCodec::decodeDatagram(datagram, &payload), valid);
        if (valid)
            QCOMPARE(payload, QByteArray("hello"));
    }
};

// A QCoreApplication is enough, so the test needs no display.
QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
