#pragma once

#include "services/env/iconfig.h"

// Settings of the server synchronisation cycle ("sync-config" row).
class SyncConfig : public IConfig
{
public:
    SyncConfig() = default;
    explicit SyncConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("sync-config"); }
    QJsonObject toJSON() const override;

    // false turns every server pass and REST pass into a no-op.
    bool enabled = true;
    // Pause between the end of a server pass and the next cycle.
    int http_sync_ms = 30000;
    // Time-out handed to the exchange request.
    int http_sync_timeout_ms = 30000;
    // Most outbox rows read per pass.
    int rows_to_sent = 100;
};
