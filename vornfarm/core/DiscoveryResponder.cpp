/*
 * Takes UDP requests that ask for a farm by domain and region, and replies to the ones that match.
 * readDatagrams empties the socket's queue and passes each request to answer, which gives back a
 * framed reply or an empty array; a request that fails a check gets no reply, not an error. bind,
 * close, port and the read loop share m_socket, where null means not bound.
 */
#include "DiscoveryResponder.h"

#include "Envelope.h"
#include "FrameCodec.h"
#include "NetworkPolicy.h"
#include "Switches.h"
#include "WireText.h"

#include "VnDomain.h"
#include "VnMessage.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace vornfarm {

DiscoveryResponder::DiscoveryResponder(Switches& switches, const QString& domain,
                                       const QString& region, const QString& mac, QObject* parent)
    : QObject(parent)
    , m_switches(switches)
    , m_domain(domain)
    , m_region(region)
    , m_mac(mac)
{
}

bool DiscoveryResponder::bind(uint32_t address, quint16 port)
{
    // A new bind gives up the old socket first, so a refused or failed one leaves nothing
    // listening and port() at 0.
    close();
    const QString dotted = NetworkPolicy::toDotted(address);
    const QString where = dotted + QLatin1Char(':') + QString::number(port);
    if (!NetworkPolicy::mayBind(dotted)) {
        m_error = QStringLiteral("refusing to listen on %1: not a loopback address").arg(where);
        return false;
    }
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress(address), port)) {
        m_error =
            QStringLiteral("cannot listen on %1 (udp): %2").arg(where, m_socket->errorString());
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::readDatagrams);
    return true;
}

void DiscoveryResponder::close()
{
    delete m_socket;
    m_socket = nullptr;
}

quint16 DiscoveryResponder::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QByteArray DiscoveryResponder::answer(const QByteArray& datagram) const
{
    QByteArray payload;
    if (!FrameCodec::decodeDatagram(datagram, &payload))
        return QByteArray();
    const std::unique_ptr<VnMessage> request = Envelope::decodeMessage(payload);
    if (!request || request->tag() != Switches::kDiscoveryTag)
        return QByteArray();
    // A domain set in the switches takes the place of the one given to the constructor.
    const QString wantedDomain =
        m_switches.discoveryDomain().isEmpty() ? m_domain : m_switches.discoveryDomain();
    const auto* domain = dynamic_cast<const VnDomain*>(request->content());
    if (!domain || fromWire(domain->name()) != wantedDomain)
        return QByteArray();
    // With an empty m_region a request for any region is answered.
    if (!m_region.isEmpty() && fromWire(domain->region()) != m_region)
        return QByteArray();
    Reply reply(m_switches.discoveryReplyTag());
    return FrameCodec::encodeDatagram(Envelope::encode(reply, m_mac, m_switches.replyVersion()));
}

void DiscoveryResponder::readDatagrams()
{
    // Qt does not signal readyRead again while a datagram is left unread, so the queue is read to
    // its end.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(FrameCodec::kMaxDatagram);
        bool ok = false;
        // ok is false for a sender whose IPv6 address maps to no IPv4 one.
        const uint32_t sender = datagram.senderAddress().toIPv4Address(&ok);
        // Never answer anything that is not on this machine.
        if (!ok || !NetworkPolicy::isLoopback(sender))
            continue;
        const QByteArray reply = answer(datagram.data());
        if (!reply.isEmpty())
            m_socket->writeDatagram(reply, QHostAddress(sender), datagram.senderPort());
    }
}

} // namespace vornfarm
