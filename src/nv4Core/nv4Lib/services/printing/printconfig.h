#pragma once

#include "services/env/iconfig.h"

// What the pre-check prints about the point and its guest Wi-Fi
// ("print-config").
class PrintConfig : public IConfig
{
public:
    PrintConfig() = default;
    explicit PrintConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("print-config"); }
    QJsonObject toJSON() const override;

    bool is_print_point_name = false;
    bool is_print_point_address = false;
    bool is_print_wifi = false;
    QString wifi_name;
    QString wifi_password;
};
