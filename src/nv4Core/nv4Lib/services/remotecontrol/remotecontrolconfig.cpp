#include "remotecontrolconfig.h"

RemoteControlConfig::RemoteControlConfig(const QJsonObject &json)
    : enabled(readBool(json, u"enabled", true))
    , host(readString(json, u"host", defaultHost()))
    , token(readString(json, u"token", defaultToken()))
    , udp_port(readInt(json, u"udp_port", defaultUdpPort))
    , type_connection(readString(json, u"type_connection", defaultTypeConnection()))
{
}

QJsonObject RemoteControlConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("apiToken"), token},
        {QStringLiteral("udp_port"), udp_port},
        {QStringLiteral("type_connection"), type_connection},
    };
}
