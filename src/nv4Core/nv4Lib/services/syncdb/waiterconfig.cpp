/*
 * Builds the waiter's host settings from the local interfaces or from a stored record, and picks
 * the host address. Both JSON constructors go through read(), which settles host_ip while loading;
 * resolveHostIp() repeats the choice later from ip_hosts alone.
 */
#include "waiterconfig.h"

WaiterConfig::WaiterConfig()
    : WaiterConfig(NetworkUtils::systemInterfaces())
{
}

WaiterConfig::WaiterConfig(const NetworkInterfaceList &interfaces)
    : ip_hosts(NetworkUtils::getAllLocalAddresses(interfaces))
{
}

WaiterConfig::WaiterConfig(const QJsonObject &json)
{
    read(json, NetworkUtils::systemInterfaces());
}

WaiterConfig::WaiterConfig(const QJsonObject &json, const NetworkInterfaceList &interfaces)
{
    read(json, interfaces);
}

void WaiterConfig::read(const QJsonObject &json, const NetworkInterfaceList &interfaces)
{
    host_ip = readString(json, u"host_ip");
    port = readInt(json, u"port", 3000);
    user_id = readInt(json, u"user_id", 0);

    if (!host_ip.isEmpty()) {
        // The loopback names skip the subnet check, which other hosts go through as a list of one.
        if (host_ip != QLatin1String("127.0.0.1") && host_ip != QLatin1String("localhost"))
            host_ip = NetworkUtils::resolveReachableAddress({host_ip}, interfaces);
        return;
    }

    const QJsonArray hosts = json.value(u"ip_hosts").toArray();
    // An entry that is not a string becomes an empty one, so the list keeps its length and order.
    for (const QJsonValue &v : hosts)
        ip_hosts.append(v.isString() ? v.toString() : QString());
    host_ip = NetworkUtils::resolveReachableAddress(ip_hosts, interfaces);
}

QJsonObject WaiterConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("ip_hosts"), QJsonArray::fromStringList(ip_hosts)},
        {QStringLiteral("host_ip"), host_ip},
        {QStringLiteral("port"), port},
        {QStringLiteral("user_id"), user_id},
    };
}

bool WaiterConfig::resolveHostIp()
{
    return resolveHostIp(NetworkUtils::systemInterfaces());
}

bool WaiterConfig::resolveHostIp(const NetworkInterfaceList &interfaces)
{
    // The previous host_ip is overwritten even when no address is found; it is then empty and the
    // result is false.
    host_ip = NetworkUtils::resolveReachableAddress(ip_hosts, interfaces);
    return !host_ip.isEmpty();
}
