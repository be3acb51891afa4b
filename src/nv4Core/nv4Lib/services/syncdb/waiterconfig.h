#pragma once

#include "services/env/iconfig.h"
#include "shared/networkutils.h"

#include <QStringList>

// Where the host terminal of a waiter device is ("waiter-config" row).
// The constructors that take an interface list read that list instead of
// the platform's interfaces.
class WaiterConfig : public IConfig
{
public:
    // The terminal's own local IPv4 addresses as ip_hosts, the rest defaults.
    WaiterConfig();
    explicit WaiterConfig(const NetworkInterfaceList &interfaces);
    // A stored record: a host_ip other than "127.0.0.1" and "localhost" is
    // kept only when it lies in the subnet of an up local interface; without
    // a host_ip the first reachable address of ip_hosts becomes it.
    explicit WaiterConfig(const QJsonObject &json);
    WaiterConfig(const QJsonObject &json, const NetworkInterfaceList &interfaces);

    QString name() const override { return QStringLiteral("waiter-config"); }
    QJsonObject toJSON() const override;

    // host_ip = the first reachable address of ip_hosts; true when there is one.
    bool resolveHostIp();
    bool resolveHostIp(const NetworkInterfaceList &interfaces);

    QStringList ip_hosts;
    // "demodata" marks the demonstration mode (set only by the pairing flow).
    QString host_ip;
    int port = 3000;
    int user_id = 0;

private:
    void read(const QJsonObject &json, const NetworkInterfaceList &interfaces);
};
