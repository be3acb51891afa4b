#include "devicetyped.h"

const QList<int> DeviceTyped::kktPorts{5555, 8880, 4778};
const QList<int> DeviceTyped::printerPorts{9100, 6001};
const QList<int> DeviceTyped::scalesPorts{};
const QList<int> DeviceTyped::acquiringPorts{8888, 4001};

QList<int> DeviceTyped::allPorts()
{
    return kktPorts + printerPorts + scalesPorts + acquiringPorts;
}

QString DeviceTyped::typeOf(int port)
{
    if (kktPorts.contains(port))
        return QStringLiteral("Ккт");
    if (printerPorts.contains(port))
        return QStringLiteral("Принтер");
    if (scalesPorts.contains(port))
        return QStringLiteral("Весы");
    if (acquiringPorts.contains(port))
        return QStringLiteral("Эквайринг");
    return QStringLiteral("Неизвестное устройство");
}

QJsonObject DeviceTyped::getInfoDevice(const QHostAddress &address, int port) const
{
    return QJsonObject{{QStringLiteral("ip"), address.toString()},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("macAddress"), QStringLiteral("48:00:44:44:66:55")},
                       {QStringLiteral("type"), typeOf(port)}};
}

QJsonObject DeviceTyped::getInfoBluetooth(const QString &address) const
{
    return QJsonObject{{QStringLiteral("ip"), QString()},
                       {QStringLiteral("port"), QString()},
                       {QStringLiteral("macAddress"), address},
                       {QStringLiteral("type"), QStringLiteral("undefined")},
                       {QStringLiteral("connectionType"), QStringLiteral("bluetooth")}};
}
