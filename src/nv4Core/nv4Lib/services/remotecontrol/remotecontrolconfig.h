#pragma once

#include "services/env/iconfig.h"

// The remote-control relay ("remote-control-config" row). The relay's API
// token is a setting like any other; its built-in value is only the default,
// and it is never written to a log.
class RemoteControlConfig : public IConfig
{
public:
    static QString defaultHost() { return QStringLiteral("http://127.0.0.1:8080"); }
    static QString defaultToken() { return QStringLiteral("Qa7TkWp3Rx9Lm2Vn8Cz4Hy6Jd1E="); }
    static constexpr int defaultUdpPort = 5000;
    static QString defaultTypeConnection() { return QStringLiteral("udp"); }

    RemoteControlConfig() = default;
    explicit RemoteControlConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("remote-control-config"); }
    // The token appears under "apiToken".
    QJsonObject toJSON() const override;

    // With false the service asks for no room: start() reports "error_start".
    bool enabled = true;
    QString host = defaultHost();
    QString token = defaultToken();
    int udp_port = defaultUdpPort;
    // "udp" or "websocket".
    QString type_connection = defaultTypeConnection();
};
