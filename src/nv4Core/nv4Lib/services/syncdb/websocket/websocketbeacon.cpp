/*
 * Announces this program's WebSocket port in UDP datagrams ("NVPEER:" and the port in decimal) and
 * emits peerDiscovered for the announcements it hears. start() notes the machine's own addresses,
 * binds the socket, sends a first beacon and, when a repeat interval is set, lets the timer send
 * more. A null m_socket means stopped: sending and receiving both check it. The program's own
 * beacons come back to it and are told apart by address and port together.
 */
#include "websocketbeacon.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "services/logs/logger.h"

namespace {

const QByteArray &beaconPrefix()
{
    static const QByteArray prefix = QByteArrayLiteral("NVPEER:");
    return prefix;
}

// The announced WebSocket port: 1 to 5 decimal digits, 1 to 65535.
std::optional<quint16> announcedPort(const QByteArray &datagram)
{
    if (!datagram.startsWith(beaconPrefix()))
        return std::nullopt;
    const QByteArray digits = datagram.mid(beaconPrefix().size());
    // The length limit also keeps the number below 100000, so the conversion further down cannot
    // overflow.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Five digits can still pass the range: 70000 is refused here instead of being cut to 4464 by
    // the 16-bit cast.
    const uint port = digits.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

WebSocketBeacon::WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent)
    : QObject(parent)
    , m_discoveryPort(discoveryPort)
    , m_wsPort(wsPort)
{
}

// A list set here replaces the machine's interfaces, even when it is empty: what counts is that
// one was set.
void WebSocketBeacon::setInterfaces(const QList<Interface> &interfaces)
{
    m_interfaces = interfaces;
}

QList<WebSocketBeacon::Interface> WebSocketBeacon::machineInterfaces()
{
    QList<Interface> list;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        list.append({iface.flags(), iface.addressEntries()});
    return list;
}

QList<WebSocketBeacon::Interface> WebSocketBeacon::interfaces() const
{
    return m_interfaces ? *m_interfaces : machineInterfaces();
}

QList<QHostAddress> WebSocketBeacon::broadcastTargets(const QList<Interface> &interfaces)
{
    QList<QHostAddress> targets;
    for (const Interface &iface : interfaces) {
        if (!iface.flags.testFlag(QNetworkInterface::IsUp) || !iface.flags.testFlag(QNetworkInterface::IsRunning)
            || iface.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // One interface may give several targets, one for each IPv4 address with a broadcast
        // address; IPv6 has no broadcast.
        for (const QNetworkAddressEntry &entry : iface.addresses) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull())
                targets.append(entry.broadcast());
        }
    }
    return targets;
}

// Unlike broadcastTargets(), takes the addresses of interfaces that are down or loopback too: the
// list only serves to recognise the sender of a datagram.
void WebSocketBeacon::buildLocalIps()
{
    m_localIps.clear();
    for (const Interface &iface : interfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addresses) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                m_localIps.append(entry.ip().toString());
        }
    }
    m_localIps.append(QStringLiteral("127.0.0.1"));
}

void WebSocketBeacon::start()
{
    buildLocalIps();
    m_socket = new QUdpSocket(this);
    // Sharing the address lets several instances on one machine listen on the same discovery port.
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_discoveryPort,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        NV_LOG_WARNING("[SYNCDB] op=start status=error reason=udp-bind-failed port=" << m_discoveryPort);
        m_socket->deleteLater();
        m_socket = nullptr;
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &WebSocketBeacon::onDatagramReceived);
    NV_LOG_DEBUG("[SYNCDB] op=start status=ok discovery-port=" << m_discoveryPort << " ws-port=" << m_wsPort);
    sendBeacon();
    if (m_repeatMs > 0) {
        m_repeatTimer.setInterval(m_repeatMs);
        // The connection outlives stop(), so a later start() must not add a second one, which
        // would send each beacon twice.
        connect(&m_repeatTimer, &QTimer::timeout, this, &WebSocketBeacon::sendBeacon, Qt::UniqueConnection);
        m_repeatTimer.start();
    }
}

void WebSocketBeacon::stop()
{
    m_repeatTimer.stop();
    if (!m_socket)
        return;
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void WebSocketBeacon::sendBeacon()
{
    if (!m_socket)
        return;
    const QByteArray payload = beaconPrefix() + QByteArray::number(m_wsPort);
    // Targets are worked out anew for every beacon, so with no list set an interface that came up
    // since the last one is reached too.
    for (const QHostAddress &target : broadcastTargets(interfaces()))
        m_socket->writeDatagram(payload, target, m_discoveryPort);
    // Reaches other instances on this machine.
    m_socket->writeDatagram(payload, QHostAddress(QHostAddress::LocalHost), m_discoveryPort);
}

void WebSocketBeacon::onDatagramReceived()
{
    // The socket is checked again on each turn, since a slot connected to peerDiscovered may call
    // stop() and null it.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const std::optional<quint16> port = announcedPort(datagram.data());
        if (!port)
            continue;
        const QString host = datagram.senderAddress().toString();
        // Both must match: with m_wsPort 9001, a beacon for 9002 from this machine is another
        // instance and is reported, as is 9001 from another host.
        if (*port == m_wsPort && m_localIps.contains(host))
            continue;
        Q_EMIT peerDiscovered(host, *port);
    }
}
