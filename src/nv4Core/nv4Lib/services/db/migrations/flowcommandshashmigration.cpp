/*
 * Creates the flow_commands_hash table from the current schema and drops it on the way down, rows
 * included. With IF NOT EXISTS in the statement, a table that is already there is kept unchanged.
 */
#include "flowcommandshashmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString FlowCommandsHashMigration::name() const
{
    return QStringLiteral("FlowCommandsHashMigration");
}

bool FlowCommandsHashMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("flow_commands_hash"),
        },
        NV_MIGRATION_SOURCE);
}

bool FlowCommandsHashMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("flow_commands_hash"),
        },
        NV_MIGRATION_SOURCE);
}
