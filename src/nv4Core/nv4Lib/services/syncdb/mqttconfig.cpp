/*
 * Reads the MQTT settings from their JSON record and writes them back under the same keys, which
 * must stay matched.
 */
#include "mqttconfig.h"

// A key left out takes its built-in default, so host becomes localhost here but stays empty in a
// default-constructed config.
MqttConfig::MqttConfig(const QJsonObject &json)
    : enabled(readBool(json, u"enabled", false))
    , host(readString(json, u"host", defaultHost()))
    , port(readInt(json, u"port", defaultPort))
    , login(readString(json, u"login", defaultLogin()))
    , password(readString(json, u"password", defaultPassword()))
    , offline_check_timeout(readInt(json, u"offline_check_timeout", defaultOfflineCheckTimeout))
{
}

QJsonObject MqttConfig::toJSON() const
{
    // Holds the password in plain text, so keep this object out of logs.
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
        {QStringLiteral("offline_check_timeout"), offline_check_timeout},
    };
}
