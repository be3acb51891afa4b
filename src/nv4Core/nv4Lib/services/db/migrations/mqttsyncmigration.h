#pragma once

#include "services/db/imigration.h"

// An outbox table of the MQTT synchronisation (not part of the current schema).
class MqttSyncMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
