/*
 * Sends one control request to a running farm and waits for its answer without an event loop. The
 * changes are packed into a string table inside a message, framed and written to a socket; the
 * reply goes through FrameParser and VnMessage back into a map. A failure fills error and returns
 * false, and the caller's switches stay untouched until a valid reply has been decoded.
 */
#include "ControlClient.h"

#include "FrameCodec.h"
#include "FrameParser.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"
#include "WireText.h"

#include "VnMessage.h"
#include "VnStringHash.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace vornfarm {

bool ControlClient::send(const QString& host, quint16 port, const QMap<QString, QString>& changes,
                         QMap<QString, QString>* switches, QString* error, int timeoutMs)
{
    VnStringHash pairs;
    // insertGrowing() takes the value before the key.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        pairs.insertGrowing(new VnString(toWire(it.value())), new VnString(toWire(it.key())));
    VnMessage request(ReplyTags::kControl);
    request.setContent(&pairs);
    request.encode();
    const QByteArray payload(request.data(), request.size());
    // payload holds its own copy of the encoded bytes, so the message can let go of the local
    // table.
    request.setContent(nullptr);

    if (!NetworkPolicy::parseDottedQuad(host, nullptr)) {
        *error = QStringLiteral("not an address: %1").arg(host); // names are never resolved
        return false;
    }
    // A socket of our own rather than the client library's, whose failures are log lines.
    const QString where = host + QLatin1Char(':') + QString::number(port);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(timeoutMs)) {
        *error =
            socket.error() == QAbstractSocket::ConnectionRefusedError
                ? QStringLiteral("no farm listens on %1; start one, or name its port with "
                                 "--port.")
                      .arg(where)
                : QStringLiteral("cannot reach a farm on %1: %2.").arg(where, socket.errorString());
        return false;
    }
    socket.write(FrameCodec::encodeFrame(payload));
    FrameParser parser;
    QElapsedTimer waited;
    waited.start();
    // The limit covers the whole answer, not each read; connecting has its own, so with 10000 ms
    // the call can take about 20 s. Bytes already received are read first, as waiting would be for
    // new ones.
    while (parser.state() == FrameParser::State::NeedMore && waited.elapsed() < timeoutMs &&
           (socket.bytesAvailable() > 0 || socket.waitForReadyRead(timeoutMs - waited.elapsed())))
        parser.feed(socket.readAll());
    if (parser.state() != FrameParser::State::Complete) {
        *error = QStringLiteral("the farm on %1 gave no answer within %2 s.")
                     .arg(where)
                     .arg(timeoutMs / 1000);
        return false;
    }
    const QByteArray answer = parser.payload();
    VnMessage reply;
    // A failed decode and content of another type both end as a null pointer and are turned down
    // together with a wrong tag.
    const auto* values = reply.decode(answer.constData(), answer.size()) == VnDecodeOk
                             ? dynamic_cast<const VnStringHash*>(reply.content())
                             : nullptr;
    if (reply.tag() != ReplyTags::kControl || !values) {
        *error = QStringLiteral("the farm did not accept the control request");
        return false;
    }
    switches->clear();
    values->forEach([switches](const VnString& key, VnString* value) {
        switches->insert(fromWire(key), value ? fromWire(*value) : QString());
    });
    return true;
}

} // namespace vornfarm
