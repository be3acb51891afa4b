#include "writeoffreceiptitemmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString WriteOffReceiptItemMigration::name() const
{
    return QStringLiteral("WriteOffReceiptItemMigration");
}

bool WriteOffReceiptItemMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("receipt_item", "is_writeoff BOOLEAN DEFAULT 0"),
        },
        NV_MIGRATION_SOURCE);
}

bool WriteOffReceiptItemMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("receipt_item", "is_writeoff"),
        },
        NV_MIGRATION_SOURCE);
}
