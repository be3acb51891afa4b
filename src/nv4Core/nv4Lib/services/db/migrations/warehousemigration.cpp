#include "warehousemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString WarehouseMigration::name() const
{
    return QStringLiteral("WarehouseMigration");
}

bool WarehouseMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("warehouse"),
            CurrentSchema::createStatement("warehouse_remaining"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS warehouse_writeoff_reason (id INTEGER,name INTEGER,"
            "created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,"
            "UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)"),
            CurrentSchema::createStatement("http_sync"),
            CurrentSchema::createStatement("nomenclature_category"),
            CurrentSchema::createStatement("nomenclature_packaging"),
            resetLastUpdate(),
            addColumn("nomenclature", "base_price INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool WarehouseMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("warehouse"),
            dropTable("warehouse_remaining"),
            dropTable("warehouse_writeoff_reason"),
            dropTable("nomenclature_category"),
            dropTable("nomenclature_packaging"),
            dropTable("http_sync"),
        },
        NV_MIGRATION_SOURCE);
}
