/*
 * Adds one flag to the discount table and drops it on the way down. Because of DEFAULT TRUE,
 * discounts stored before the step read as true, not NULL.
 */
#include "discountreplenishmenwithexpensemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DiscountReplenishmenWithExpenseMigration::name() const
{
    // Spelled with "Replenishment", unlike the class name, so searching for one does not find the
    // other.
    return QStringLiteral("DiscountReplenishmentWithExpenseMigration");
}

bool DiscountReplenishmenWithExpenseMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("discount", "is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE"),
        },
        NV_MIGRATION_SOURCE);
}

bool DiscountReplenishmenWithExpenseMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("discount", "is_replenishment_with_expense_bonus"),
        },
        NV_MIGRATION_SOURCE);
}
