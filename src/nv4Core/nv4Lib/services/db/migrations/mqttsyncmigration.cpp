/*
 * Creates the mqtt_sync table and drops it on the way down.
 */
#include "mqttsyncmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString MqttSyncMigration::name() const
{
    return QStringLiteral("MqttSyncMigration");
}

bool MqttSyncMigration::up(const QSqlDatabase &db)
{
    // The layout is written out here because CurrentSchema has no such table to supply it. It sets
    // no key or unique constraint, so rows with the same uuid are accepted.
    return MigrationSteps::up(db, name(),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS mqtt_sync (uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,"
            "name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL)"),
        },
        NV_MIGRATION_SOURCE);
}

bool MqttSyncMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("mqtt_sync"),
        },
        NV_MIGRATION_SOURCE);
}
