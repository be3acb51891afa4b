#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QJsonObject>
#include <QObject>

#include "devicetyped.h"

// Reports the Bluetooth devices the platform's discovery finds, then the
// discovery's end. Without a usable adapter the discovery ends at once.
class BluetoothDeviceScanner : public QObject
{
    Q_OBJECT
public:
    explicit BluetoothDeviceScanner(QObject *parent = nullptr);

Q_SIGNALS:
    void newDevice(QJsonObject device);
    void finished();

public Q_SLOTS:
    void start();
    void stop();

private Q_SLOTS:
    void deviceDiscovered(QBluetoothDeviceInfo deviceInfo);

private:
    DeviceTyped m_typer;
    QBluetoothDeviceDiscoveryAgent m_agent;
};
