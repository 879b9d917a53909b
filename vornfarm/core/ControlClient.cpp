#include "ControlClient.h"

#include "Envelope.h"
#include "FrameCodec.h"
#include "FrameParser.h"
#include "ReplyTags.h"
#include "WireText.h"

#include "VnMessage.h"
#include "VnStringHash.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace vornfarm {

bool ControlClient::send(const QString& host, quint16 port, const QMap<QString, QString>& changes,
                         QMap<QString, QString>* switches, QString* error, int timeoutMs)
{
    VnStringHash pairs;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        pairs.insertGrowing(new VnString(toWire(it.value())), new VnString(toWire(it.key())));
    VnMessage request(ReplyTags::kControl);
    request.setContent(&pairs);
    request.encode();
    const QByteArray frame = FrameCodec::encodeFrame(QByteArray(request.data(), request.size()));
    request.setContent(nullptr);

    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("not an address: %1").arg(host); // names are never resolved
        return false;
    }
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(timeoutMs)) {
        *error = socket.errorString();
        return false;
    }
    socket.write(frame);
    FrameParser parser;
    while (parser.state() == FrameParser::State::NeedMore) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            *error = QStringLiteral("no reply: %1").arg(socket.errorString());
            return false;
        }
        parser.feed(socket.readAll());
    }
    const std::unique_ptr<VnMessage> reply = Envelope::decodeMessage(parser.payload());
    const auto* values = reply ? dynamic_cast<const VnStringHash*>(reply->content()) : nullptr;
    if (parser.state() != FrameParser::State::Complete || !reply ||
        reply->tag() != ReplyTags::kControl || !values) {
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
