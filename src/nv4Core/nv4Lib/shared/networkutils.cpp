#include "networkutils.h"

#include <QJsonObject>

namespace {
bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool usable(const NetworkInterfaceInfo &iface)
{
    return iface.up && !iface.loopback;
}
} // namespace

NetworkInterfaceList NetworkUtils::systemInterfaces()
{
    NetworkInterfaceList out;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        NetworkInterfaceInfo info;
        info.name = iface.name();
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.type = iface.type();
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            info.addresses.append({entry.ip(), entry.netmask()});
        out.append(info);
    }
    return out;
}

bool NetworkUtils::isSameSubnet(const QHostAddress &first, const QHostAddress &second,
                                const QHostAddress &mask)
{
    // A non-IPv4 address reads as 0.
    const quint32 a = first.toIPv4Address();
    const quint32 b = second.toIPv4Address();
    const quint32 m = mask.toIPv4Address();
    return ((a ^ b) & m) == 0;
}

QString NetworkUtils::bytesToString(const quint8 *bytes)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QString::number(bytes[0]), QString::number(bytes[1]), QString::number(bytes[2]),
             QString::number(bytes[3]));
}

void NetworkUtils::stringToBytes(const QString &text, quint8 *out)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (int i = 0; i < 4; ++i) {
        quint32 value = 0;
        if (i < parts.size()) {
            bool ok = false;
            const qulonglong parsed = parts.at(i).toULongLong(&ok, 10);
            value = (ok && parsed <= 0xFFFFFFFFull) ? quint32(parsed) : 0;
        }
        out[i] = quint8(value & 0xFF);
    }
}

QString NetworkUtils::getNetworkAddress(const QString &ip, const QString &mask)
{
    quint8 a[4];
    quint8 m[4];
    stringToBytes(ip, a);
    stringToBytes(mask, m);
    quint8 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] & m[i];
    return bytesToString(r);
}

QString NetworkUtils::getBroadcastAddress(const QString &address, const QString &fill)
{
    quint8 a[4];
    quint8 f[4];
    stringToBytes(address, a);
    stringToBytes(fill, f);
    quint8 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] != 0 ? a[i] : f[i];
    return bytesToString(r);
}

QString NetworkUtils::resolveReachableAddress(const QStringList &candidates)
{
    return resolveReachableAddress(candidates, systemInterfaces());
}

QString NetworkUtils::resolveReachableAddress(const QStringList &candidates,
                                              const NetworkInterfaceList &interfaces)
{
    for (const QString &text : candidates) {
        const QHostAddress candidate(text);
        if (candidate.isNull())
            continue;
        for (const NetworkInterfaceInfo &iface : interfaces) {
            if (!usable(iface))
                continue;
            for (const NetworkAddressInfo &entry : iface.addresses) {
                if (!isIPv4(entry.ip) || entry.ip.isLoopback())
                    continue;
                if (isSameSubnet(entry.ip, candidate, entry.netmask))
                    return text;
            }
        }
    }
    return QString();
}

QJsonArray NetworkUtils::selectNetworkParams()
{
    return selectNetworkParams(systemInterfaces());
}

QJsonArray NetworkUtils::selectNetworkParams(const NetworkInterfaceList &interfaces)
{
    QJsonArray out;
    for (const NetworkInterfaceInfo &iface : interfaces) {
        if (!usable(iface))
            continue;
        if (iface.type != QNetworkInterface::Ethernet && iface.type != QNetworkInterface::Wifi
            && iface.type != QNetworkInterface::Unknown)
            continue;
        for (const NetworkAddressInfo &entry : iface.addresses) {
            if (!isIPv4(entry.ip))
                continue;
            out.append(QJsonObject{
                {QStringLiteral("name"), iface.name},
                {QStringLiteral("ip"), entry.ip.toString()},
                {QStringLiteral("mask"), entry.netmask.toString()},
            });
        }
    }
    return out;
}

QStringList NetworkUtils::getAllLocalAddresses()
{
    return getAllLocalAddresses(systemInterfaces());
}

QStringList NetworkUtils::getAllLocalAddresses(const NetworkInterfaceList &interfaces)
{
    QStringList out;
    for (const NetworkInterfaceInfo &iface : interfaces) {
        if (!usable(iface))
            continue;
        for (const NetworkAddressInfo &entry : iface.addresses) {
            if (!isIPv4(entry.ip) || entry.ip.isLoopback())
                continue;
            const quint32 v = entry.ip.toIPv4Address();
            if ((v & 0xFFFF0000u) == 0xA9FE0000u) // 169.254.0.0/16
                continue;
            if ((v & 0xF0000000u) == 0xE0000000u) // 224.0.0.0/4
                continue;
            out.append(entry.ip.toString());
        }
    }
    return out;
}

QHostAddress NetworkUtils::incrementIPv4(const QHostAddress &address)
{
    if (!isIPv4(address))
        return QHostAddress();
    const QStringList text = address.toString().split(QLatin1Char('.'));
    if (text.size() != 4)
        return QHostAddress();
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = text.at(i).toInt(&ok, 10);
        parts[i] = ok ? v : 0;
    }
    // Carry from the last octet towards the first; an octet above 254 is full.
    int i = 3;
    while (i >= 0 && parts[i] > 254) {
        parts[i] = 0;
        --i;
    }
    if (i < 0)
        return QHostAddress();
    ++parts[i];
    return QHostAddress(QStringLiteral("%1.%2.%3.%4")
                            .arg(QString::number(parts[0]), QString::number(parts[1]),
                                 QString::number(parts[2]), QString::number(parts[3])));
}
