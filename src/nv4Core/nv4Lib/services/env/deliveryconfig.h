#pragma once

#include "iconfig.h"

#include <QHash>

// The delivery sources ("delivery-config" row, a JSON array), one instance
// per source text; a later element with the same source replaces an earlier.
class DeliveryConfig : public IConfig
{
public:
    struct InstanceConfig
    {
        QString title;
        QString image;
        QString source;
        bool is_active = false;

        QJsonObject toJSON() const;
    };

    DeliveryConfig() = default;
    explicit DeliveryConfig(const QJsonArray &json);

    QString name() const override { return QStringLiteral("delivery-config"); }
    QJsonObject toJSON() const override;

    QHash<QString, InstanceConfig> instances;
};
