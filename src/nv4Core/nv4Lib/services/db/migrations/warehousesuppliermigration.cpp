#include "warehousesuppliermigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("WarehouseSupplierMigration");
} // namespace

QString WarehouseSupplierMigration::name() const
{
    return kName;
}

bool WarehouseSupplierMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("supplier"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool WarehouseSupplierMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("supplier"),
        },
        NV_MIGRATION_SOURCE);
}
