#include "tspiotmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString TsPiotMigration::name() const
{
    return QStringLiteral("TsPiotMigration");
}

bool TsPiotMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("receipt_item", "tspiot_status TEXT"),
            addColumn("receipt_item", "tspiot_description TEXT"),
        },
        NV_MIGRATION_SOURCE);
}

bool TsPiotMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("receipt_item", "tspiot_status"),
            dropColumn("receipt_item", "tspiot_description"),
        },
        NV_MIGRATION_SOURCE);
}
