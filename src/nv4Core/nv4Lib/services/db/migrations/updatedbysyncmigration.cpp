#include "updatedbysyncmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString UpdatedBySyncMigration::name() const
{
    return QStringLiteral("UpdatedBySyncMigration");
}

bool UpdatedBySyncMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("sync", "sync_rename"),
            QStringLiteral("INSERT INTO sync_rename (uuid, entity_uuid, name, body, is_sync) "
            "SELECT uuid, entity_uuid, name, body, is_sync FROM sync;"),
            QStringLiteral("DROP TABLE sync"),
            QStringLiteral("ALTER TABLE sync_rename RENAME TO sync"),
        },
        NV_MIGRATION_SOURCE);
}

bool UpdatedBySyncMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {},
        NV_MIGRATION_SOURCE);
}
