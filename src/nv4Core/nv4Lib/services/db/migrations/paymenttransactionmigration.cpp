#include "paymenttransactionmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("PaymentTransactionMigration");
} // namespace

QString PaymentTransactionMigration::name() const
{
    return kName;
}

bool PaymentTransactionMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("shift_transaction", "payment_type_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool PaymentTransactionMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("shift_transaction", "payment_type_id"),
        },
        NV_MIGRATION_SOURCE);
}
