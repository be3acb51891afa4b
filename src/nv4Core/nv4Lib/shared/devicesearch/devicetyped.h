#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>

// Names the kind of a device found on the network by the port that answered.
class DeviceTyped
{
public:
    static const QList<int> kktPorts;
    static const QList<int> printerPorts;
    static const QList<int> scalesPorts;
    static const QList<int> acquiringPorts;

    // The ports of every kind, in the order the kinds are searched.
    static QList<int> allPorts();
    // The kind's text: the first list holding the port, else
    // "Неизвестное устройство".
    static QString typeOf(int port);

    // "ip", "port", "macAddress" (a fixed text) and "type" of a device that
    // answered on address:port.
    QJsonObject getInfoDevice(const QHostAddress &address, int port) const;
    // A device found over Bluetooth.
    QJsonObject getInfoBluetooth(const QString &address) const;
};
