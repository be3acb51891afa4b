#include "flowcommandshashmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("FlowCommandsHashMigration");
} // namespace

QString FlowCommandsHashMigration::name() const
{
    return kName;
}

bool FlowCommandsHashMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("flow_commands_hash"),
        },
        NV_MIGRATION_SOURCE);
}

bool FlowCommandsHashMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("flow_commands_hash"),
        },
        NV_MIGRATION_SOURCE);
}
