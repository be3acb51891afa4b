#include "discountreplenishmenwithexpensemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("DiscountReplenishmentWithExpenseMigration");
} // namespace

QString DiscountReplenishmenWithExpenseMigration::name() const
{
    return kName;
}

bool DiscountReplenishmenWithExpenseMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("discount", "is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE"),
        },
        NV_MIGRATION_SOURCE);
}

bool DiscountReplenishmenWithExpenseMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("discount", "is_replenishment_with_expense_bonus"),
        },
        NV_MIGRATION_SOURCE);
}
