/*
 * Creates the two tables of manual receipts and adds a slip text to payments and a manual-receipt
 * uuid to fiscal records. resetLastUpdate() comes last, after the layout is in place.
 */
#include "receiptsmanualmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString ReceiptsManualMigration::name() const
{
    return QStringLiteral("ReceiptsManualMigration");
}

bool ReceiptsManualMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("receipt_manual_item"),
            CurrentSchema::createStatement("receipt_manual"),
            addColumn("receipt_payment", "slip_text TEXT"),
            addColumn("receipt_fiscal", "receipt_manual_uuid TEXT"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool ReceiptsManualMigration::down(const QSqlDatabase &db)
{
    // Only the two tables are dropped; slip_text and receipt_manual_uuid stay in their tables with
    // their values.
    return MigrationSteps::down(db, name(),
        {
            dropTable("receipt_manual_item"),
            dropTable("receipt_manual"),
        },
        NV_MIGRATION_SOURCE);
}
