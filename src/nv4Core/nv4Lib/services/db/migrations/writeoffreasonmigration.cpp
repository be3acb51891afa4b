#include "writeoffreasonmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString WriteoffReasonMigration::name() const
{
    return QStringLiteral("WriteoffReasonMigration");
}

bool WriteoffReasonMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("warehouse_writeoff_reason", "uuid TEXT"),
            addColumn("warehouse_writeoff_reason", "for_writeoff BOOLEAN DEFAULT 1"),
            addColumn("warehouse_writeoff_reason", "for_receipt_item BOOLEAN DEFAULT 0"),
            addColumn("receipt_item", "warehouse_writeoff_reason_uuid TEXT DEFAULT NULL"),
            dropColumn("receipt_item", "deleted_reason"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool WriteoffReasonMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("warehouse_writeoff_reason", "uuid"),
            dropColumn("warehouse_writeoff_reason", "for_writeoff"),
            dropColumn("warehouse_writeoff_reason", "for_receipt_item"),
            dropColumn("receipt_item", "warehouse_writeoff_reason_uuid"),
            addColumn("receipt_item", "deleted_reason TEXT"),
        },
        NV_MIGRATION_SOURCE);
}
