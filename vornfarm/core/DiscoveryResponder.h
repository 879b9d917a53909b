#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QUdpSocket;

namespace vornfarm {

class Switches;

// Answers the clients' discovery datagrams (tag 401) for the farm's domain, and only to
// senders on this machine.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    DiscoveryResponder(Switches& switches, const QString& domain, const QString& region,
                       const QString& mac, QObject* parent = nullptr);

    bool bind(uint32_t address, quint16 port);
    void close();
    quint16 port() const;
    QString errorString() const { return m_error; }

    // The reply datagram for a request datagram, or empty when there is nothing to answer.
    QByteArray answer(const QByteArray& datagram) const;

private:
    void readDatagrams();

    Switches& m_switches;
    QString m_domain;
    QString m_region;
    QString m_mac;
    QUdpSocket* m_socket = nullptr;
    QString m_error;
};

} // namespace vornfarm
