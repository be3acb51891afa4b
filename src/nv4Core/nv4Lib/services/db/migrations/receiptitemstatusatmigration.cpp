#include "receiptitemstatusatmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("ReceiptItemStatusAtMigration");
} // namespace

QString ReceiptItemStatusAtMigration::name() const
{
    return kName;
}

bool ReceiptItemStatusAtMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("receipt_item_status_at"),
        },
        NV_MIGRATION_SOURCE);
}

bool ReceiptItemStatusAtMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("receipt_item_status_at"),
        },
        NV_MIGRATION_SOURCE);
}
