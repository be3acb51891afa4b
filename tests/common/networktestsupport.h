#pragma once

// Made-up network interfaces for the tests of code that walks the machine's
// interfaces, so that no test depends on the real networks.
//
// Loopback addresses of the tests. Tests run side by side, so a test that
// listens on a fixed port, or walks a range and counts what answers, owns its
// addresses alone:
//   127.0.0.1          every test, listeners on port 0 (the port read back)
//   127.0.0.2-5        the peer-network tests (tst_websocketpeer,
//                      tst_websocketpeernodes, tst_websocketbeacon,
//                      tst_waitersyncdbservice), listeners on port 0
//   127.0.0.16-23      tst_settingsroad (a search of 127.0.0.16/29, port 9100)
//   127.0.0.24-27      tst_settingspage (a search of 127.0.0.24/30, port 9100)
//   127.0.0.31-38      tst_terminalsconverge (one peer node per address,
//                      listeners on port 0)
//   127.0.0.40-47      tst_devicesearcher (a search of 127.0.0.40/29, ports
//                      9100 and 4001)
//   127.0.0.48-50      tst_receiptiteminworkflow (kitchen printers: a slow
//                      one and one that resets on port 0, one refusing and
//                      then listening on port 9100 of 127.0.0.50)
//   127.0.0.51-53      tst_terminalclocks (one peer node per address,
//                      listeners on port 0)
//   127.0.0.56         tst_devicekeptrows (one peer node, listeners on
//                      port 0)
//   127.0.0.60-62      tst_mqttsyncdbservice (one peer node per address,
//                      listeners on port 0)
//   127.0.0.68-75      tst_terminalsredial (one peer node or waiter device
//                      per address, started again on the port it listened
//                      on)
//   127.0.0.76-79      tst_slowlinks (a peer node, a throttling relay before
//                      it, a peer node or waiter devices in processes of
//                      their own; listeners on port 0)
//   127.0.0.80-82      tst_slowcatchup (a peer node, a throttling relay
//                      before it, a peer node in a process of its own;
//                      listeners on port 0)
//   127.0.0.84-87      tst_mqttslowlinks (throttling relays before a broker
//                      on 127.0.0.1, listeners on port 0; the terminals'
//                      probes of a free port)
//   127.0.0.88         tst_waitersyncdbservice (a throttling relay before
//                      the host terminal of 127.0.0.2; listener on port 0)
// Probes of port 9, where nothing listens, may go anywhere in 127.0.0.0/24.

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
