#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

// One address of a network interface.
struct NetworkAddressInfo
{
    QHostAddress ip;
    QHostAddress netmask;
};

// What the helpers below read of one network interface. The platform's list
// comes from NetworkUtils::systemInterfaces(); callers (tests above all) may
// hand in a list of their own instead.
struct NetworkInterfaceInfo
{
    QString name;
    bool up = false;
    bool loopback = false;
    bool running = false;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<NetworkAddressInfo> addresses;
};
using NetworkInterfaceList = QList<NetworkInterfaceInfo>;

// Static helpers over the terminal's own network interfaces and over IPv4
// addresses written as dotted-quad text. Nothing is cached: the overloads
// without an interface list read the platform's list afresh on every call.
class NetworkUtils
{
public:
    NetworkUtils() = default;

    // The platform's current interfaces.
    static NetworkInterfaceList systemInterfaces();

    // True when the two addresses agree on every bit set in the mask.
    static bool isSameSubnet(const QHostAddress &first, const QHostAddress &second,
                             const QHostAddress &mask);

    // "a.b.c.d" from four bytes, byte 0 first.
    static QString bytesToString(const quint8 *bytes);
    // Fills four bytes from the first four dot-separated parts of the text; a
    // part that is not an unsigned decimal number (or is missing) gives 0, a
    // larger number keeps its low eight bits.
    static void stringToBytes(const QString &text, quint8 *out);

    // The network address: address AND mask, byte by byte.
    static QString getNetworkAddress(const QString &ip, const QString &mask);
    // Each zero byte of the address replaced by the same byte of the fill.
    static QString getBroadcastAddress(const QString &address, const QString &fill);

    // The first candidate (as written) that lies in the IPv4 subnet of an up,
    // non-loopback interface; empty when none does.
    static QString resolveReachableAddress(const QStringList &candidates);
    static QString resolveReachableAddress(const QStringList &candidates,
                                           const NetworkInterfaceList &interfaces);

    // {"name", "ip", "mask"} per IPv4 address of every up, non-loopback
    // Ethernet, Wi-Fi or unknown-type interface.
    static QJsonArray selectNetworkParams();
    static QJsonArray selectNetworkParams(const NetworkInterfaceList &interfaces);

    // The IPv4 addresses of every up, non-loopback interface, except loopback,
    // link-local (169.254.0.0/16) and multicast (224.0.0.0/4) addresses.
    static QStringList getAllLocalAddresses();
    static QStringList getAllLocalAddresses(const NetworkInterfaceList &interfaces);

    // The next IPv4 address; a null address after 255.255.255.255 and for an
    // address that is not IPv4.
    static QHostAddress incrementIPv4(const QHostAddress &address);
};
