#include "ControlClient.h"

#include "NetworkPolicy.h"
#include "ReplyTags.h"
#include "WireText.h"

#include "VnConnection.h"
#include "VnMessage.h"
#include "VnStringHash.h"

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
    const QByteArray payload(request.data(), request.size());
    request.setContent(nullptr);

    if (!NetworkPolicy::parseDottedQuad(host, nullptr)) {
        *error = QStringLiteral("not an address: %1").arg(host); // names are never resolved
        return false;
    }
    VnConnection connection(toWire(host), port, VnConnection::Tcp, timeoutMs);
    int32_t length = 0;
    std::unique_ptr<char[]> bytes;
    if (connection.isConnected() && connection.send(payload.constData(), payload.size()) > 0)
        bytes = connection.receive(length);
    if (!bytes) {
        *error = fromWire(connection.error().message());
        return false;
    }
    VnMessage reply;
    const auto* values = reply.decode(bytes.get(), length) == VnDecodeOk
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
