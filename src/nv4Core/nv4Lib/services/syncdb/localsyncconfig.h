#pragma once

#include "services/env/iconfig.h"

// The local synchronisation transport ("local-sync-config" row): "mqtt",
// "websocket" (the default), empty for none.
class LocalSyncConfig : public IConfig
{
public:
    LocalSyncConfig() = default;
    explicit LocalSyncConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("local-sync-config"); }
    QJsonObject toJSON() const override;

    QString type = QStringLiteral("websocket");
};
