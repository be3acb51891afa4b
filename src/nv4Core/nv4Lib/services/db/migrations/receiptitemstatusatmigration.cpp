/*
 * Creates the receipt_item_status_at table in its current layout and drops it on the way down,
 * which loses the recorded times. The receipt_item table itself is not touched in either
 * direction.
 */
#include "receiptitemstatusatmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString ReceiptItemStatusAtMigration::name() const
{
    return QStringLiteral("ReceiptItemStatusAtMigration");
}

bool ReceiptItemStatusAtMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("receipt_item_status_at"),
        },
        NV_MIGRATION_SOURCE);
}

bool ReceiptItemStatusAtMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("receipt_item_status_at"),
        },
        NV_MIGRATION_SOURCE);
}
