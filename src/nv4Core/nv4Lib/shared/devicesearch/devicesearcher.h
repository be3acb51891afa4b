#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "bluetoothdevicescanner.h"
#include "shared/networkutils.h"

class NetworkDeviceScanner;

// Searches the terminal's local IPv4 networks for registers, printers,
// scales and card terminals: every address of every network is probed on
// the devices' ports by several scanners in parallel, and a Bluetooth
// discovery runs beside them. Every find comes out as deviceSearched();
// finished() tells that all network scanners of the run are through (the
// search stays started until stop()).
//
// A network is walked from its network address to its own last address,
// at most maxAddressesPerNetwork addresses each.
class DeviceSearcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isStart READ isStart NOTIFY isStartChanged)
public:
    static constexpr int maxAddressesPerNetwork = 65536;

    explicit DeviceSearcher(QObject *parent = nullptr);
    ~DeviceSearcher() override;

    bool isStart() const { return m_started; }

    // Setup: the interfaces to walk (the machine's by default), the ports
    // to probe, how many scanners run at once and the time-out of one probe.
    void setInterfaces(const NetworkInterfaceList &interfaces) { m_interfaces = interfaces; }
    void setPorts(const QList<int> &ports) { m_ports = ports; }
    void setScannerCount(int count) { m_scannerCount = qMax(1, count); }
    void setProbeTimeout(int ms) { m_probeTimeout = ms; }

    int scannerCount() const { return m_scannerCount; }
    const QList<int> &ports() const { return m_ports; }
    const QList<QHostAddress> &addresses() const { return m_addresses; }

    // The first address whose text holds "192.168"; a null address when none does.
    QHostAddress filterLocal(const QList<QHostAddress> &list) const;
    // The addresses at positions from up to (not including) to.
    QList<QHostAddress> sliceAddresses(int from, int to) const;

Q_SIGNALS:
    void started();
    void finished();
    void deviceSearched(QJsonObject device);
    void isStartChanged();
    void stopped();

public Q_SLOTS:
    void start();
    void stop();
    void setRangeIP();
    // "a.b.c.0-a.b.c.255" around the terminal's 192.168 address; empty
    // without one.
    QString rangeLocal();

private:
    void onScannerFinished();

    QList<QHostAddress> m_addresses;
    QList<int> m_ports;
    int m_scannerCount;
    int m_probeTimeout = 300;
    bool m_started = false;
    BluetoothDeviceScanner m_bluetooth{nullptr};
    QList<NetworkDeviceScanner *> m_scanners;
    int m_finishedScanners = 0;
    std::optional<NetworkInterfaceList> m_interfaces;
};
