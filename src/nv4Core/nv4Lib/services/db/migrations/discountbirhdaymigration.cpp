/*
 * Adds six integer columns for birthday and welcome bonuses to the discount table, without
 * defaults, so existing discounts hold NULL in them.
 */
#include "discountbirhdaymigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DiscountBirhdayMigration::name() const
{
    return QStringLiteral("DiscountBirhdayMigration");
}

bool DiscountBirhdayMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("discount", "birthday_bonus INTEGER"),
            addColumn("discount", "birthday_before_days INTEGER"),
            addColumn("discount", "birthday_after_days INTEGER"),
            addColumn("discount", "welcome_bonus INTEGER"),
            addColumn("discount", "maximum_payment_with_bonus INTEGER"),
            addColumn("discount", "bonus_expired_days INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool DiscountBirhdayMigration::down(const QSqlDatabase &db)
{
    // The empty list runs no statement of its own, so a later up() meets a table that still has
    // the six columns.
    return MigrationSteps::down(db, name(),
        {},
        NV_MIGRATION_SOURCE);
}
