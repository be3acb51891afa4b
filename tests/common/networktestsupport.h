#pragma once

// Made-up network interfaces for the tests of code that walks the machine's
// interfaces, so that no test depends on the real networks.

#include <QHostAddress>

#include "shared/networkutils.h"

namespace networktest {

inline NetworkAddressInfo address(const char *ip, const char *mask)
{
    return {QHostAddress(QString::fromLatin1(ip)), QHostAddress(QString::fromLatin1(mask))};
}

inline NetworkInterfaceInfo interface(const char *name, QList<NetworkAddressInfo> addresses,
                                      QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet,
                                      bool up = true, bool loopback = false, bool running = true)
{
    NetworkInterfaceInfo info;
    info.name = QString::fromLatin1(name);
    info.up = up;
    info.loopback = loopback;
    info.running = running;
    info.type = type;
    info.addresses = std::move(addresses);
    return info;
}

inline NetworkInterfaceInfo loopbackInterface()
{
    return interface("lo", {address("127.0.0.1", "255.0.0.0")}, QNetworkInterface::Loopback, true,
                     true);
}

} // namespace networktest
