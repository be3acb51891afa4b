#pragma once

#include <QHash>
#include <QString>

#include "services/env/iconfig.h"

// How the marking-code check services are reached, per named instance
// ("ru-marking-config"): the online check in permissive mode, the local
// module at the venue and the TS PIOT device.
//
// Stored form: { "<instance>": { "rr": {...}, "lmchz": {...}, "tspiot": {...} } }
// with the local module's address under "url". Records written by the older
// form ("online", "offline", "ts_piot", address "ip") read back too.
// The API key, login and password are secrets: never log this record.
class RuMarkingConfig : public IConfig
{
public:
    struct RrChzConfig
    {
        bool is_active = false;
        QString x_api_key;
        bool is_test = false;
        int timeout = 1500;
    };
    struct LmChzConfig
    {
        bool is_active = false;
        QString url;
        int port = 5995;
        QString login;
        QString password;
    };
    struct TsPiotConfig
    {
        bool is_active = false;
        QString url = QStringLiteral("127.0.0.1");
        int port = 51401;
        int api_version = 3;
    };
    struct InstanceConfig
    {
        RrChzConfig rr;
        LmChzConfig lmchz;
        TsPiotConfig tspiot;
    };

    RuMarkingConfig() = default;
    RuMarkingConfig(const RuMarkingConfig &) = default;
    RuMarkingConfig &operator=(const RuMarkingConfig &) = default;
    explicit RuMarkingConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("ru-marking-config"); }
    QJsonObject toJSON() const override;

    QHash<QString, InstanceConfig> instances;
    bool isRrActive = false;
    bool isLmChzActive = false;
    bool isTsPiotActive = false;
};
