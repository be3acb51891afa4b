#pragma once

#include "services/env/iconfig.h"

// The tip service whose QR code the pre-check prints ("tips-config").
class TipsConfig : public IConfig
{
public:
    TipsConfig() = default;
    explicit TipsConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("tips-config"); }
    QJsonObject toJSON() const override;

    bool is_active = false;
    // "netmonet", "plavno", "yandex" or "sber".
    QString type;
    QString general_code;
    QString command_code;
};
