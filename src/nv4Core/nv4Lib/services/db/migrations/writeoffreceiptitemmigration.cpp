#include "writeoffreceiptitemmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("WriteOffReceiptItemMigration");
} // namespace

QString WriteOffReceiptItemMigration::name() const
{
    return kName;
}

bool WriteOffReceiptItemMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("receipt_item", "is_writeoff BOOLEAN DEFAULT 0"),
        },
        NV_MIGRATION_SOURCE);
}

bool WriteOffReceiptItemMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("receipt_item", "is_writeoff"),
        },
        NV_MIGRATION_SOURCE);
}
