#pragma once

#include "services/env/iconfig.h"

// Settings of the MQTT synchronisation ("mqtt-config" row). The broker
// password is a setting like any other; its built-in value is only the
// default of a stored record, and it is never written to a log.
class MqttConfig : public IConfig
{
public:
    static QString defaultHost() { return QStringLiteral("localhost"); }
    static constexpr int defaultPort = 1883;
    static QString defaultLogin() { return QStringLiteral("admin"); }
    static QString defaultPassword() { return QStringLiteral("Tselmuv5"); }
    static constexpr int defaultOfflineCheckTimeout = 30000;

    // A record not read from the table: disabled, no broker credentials.
    MqttConfig() = default;
    explicit MqttConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("mqtt-config"); }
    QJsonObject toJSON() const override;

    bool enabled = false;
    QString host;
    int port = defaultPort;
    QString login;
    QString password;
    int offline_check_timeout = defaultOfflineCheckTimeout;
};
