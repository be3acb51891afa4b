#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QUdpSocket;

// Lets the terminals of a point find each other: at start (and again every
// repeat interval, when one is set) it sends the datagram "NVPEER:<WebSocket port>" to the broadcast address of every
// up, running, non-loopback IPv4 interface and to 127.0.0.1, all on the
// discovery port; from then on it listens on that port and reports every
// other terminal's datagram with peerDiscovered(). Its own datagram (its own
// port coming from one of its own addresses) is not reported.
//
// Repeating lets a terminal that started again (or whose links all went) be
// found by the others. Lives on the peer node's thread; nothing is answered.
class WebSocketBeacon : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultDiscoveryPort = 45678;

    // What the beacon needs of a network interface.
    struct Interface
    {
        QNetworkInterface::InterfaceFlags flags;
        QList<QNetworkAddressEntry> addresses;
    };

    WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent = nullptr);

    // The interfaces looked at by start(); the machine's unless set before.
    void setInterfaces(const QList<Interface> &interfaces);
    static QList<Interface> machineInterfaces();
    // The broadcast addresses of the IPv4 entries of the interfaces that are
    // up, running and not loopback (entries without one are left out).
    static QList<QHostAddress> broadcastTargets(const QList<Interface> &interfaces);

    // Sends the datagram again every `ms` milliseconds after start() (0, the
    // default: once only). Set before start().
    void setRepeatInterval(int ms) { m_repeatMs = ms; }

    // Binds the discovery port (shared with other programs), listens and
    // sends the datagram once. A failed bind is logged; the beacon then
    // stays silent.
    void start();
    // Closes the socket: nothing is sent or reported any more.
    void stop();

    // Whether the socket is bound and listening.
    bool isListening() const { return m_socket != nullptr; }
    // This machine's IPv4 addresses as text, 127.0.0.1 last (built by start()).
    QList<QString> localIps() const { return m_localIps; }

Q_SIGNALS:
    void peerDiscovered(QString host, ushort wsPort);

private Q_SLOTS:
    void onDatagramReceived();

private:
    void buildLocalIps();
    void sendBeacon();
    QList<Interface> interfaces() const;

    quint16 m_discoveryPort;
    quint16 m_wsPort;
    QUdpSocket *m_socket = nullptr;
    QList<QString> m_localIps;
    std::optional<QList<Interface>> m_interfaces;
    int m_repeatMs = 0;
    QTimer m_repeatTimer;
};
