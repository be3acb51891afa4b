/*
 * Gives orders a discount reference with its base percent and base sum, and drops the three
 * columns on the way down. resetLastUpdate() comes last in up(), once the columns are there, and
 * has no counterpart in down().
 */
#include "discountordermigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DiscountOrderMigration::name() const
{
    return QStringLiteral("DiscountOrderMigration");
}

bool DiscountOrderMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("order", "discount_id INTEGER"),
            addColumn("order", "discount_base_percent INTEGER"),
            addColumn("order", "discount_base_sum INTEGER"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool DiscountOrderMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("order", "discount_id"),
            dropColumn("order", "discount_base_percent"),
            dropColumn("order", "discount_base_sum"),
        },
        NV_MIGRATION_SOURCE);
}
