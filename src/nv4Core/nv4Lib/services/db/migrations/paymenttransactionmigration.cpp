/*
 * Adds an integer payment_type_id to shift_transaction and drops it on the way down. Transactions
 * recorded before the step read NULL, meaning that no payment type is known.
 */
#include "paymenttransactionmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString PaymentTransactionMigration::name() const
{
    return QStringLiteral("PaymentTransactionMigration");
}

bool PaymentTransactionMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("shift_transaction", "payment_type_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool PaymentTransactionMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("shift_transaction", "payment_type_id"),
        },
        NV_MIGRATION_SOURCE);
}
