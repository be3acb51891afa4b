#include "warehousesuppliermigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString WarehouseSupplierMigration::name() const
{
    return QStringLiteral("WarehouseSupplierMigration");
}

bool WarehouseSupplierMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("supplier"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool WarehouseSupplierMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("supplier"),
        },
        NV_MIGRATION_SOURCE);
}
