/*
 * Adds a text background colour and three REAL percent limits to the menu table, and drops the
 * same four columns on the way down. They have no default, so existing entries read NULL, which
 * code using the limits must tell apart from 0.
 */
#include "maxbonusmenumigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString MaxBonusMenuMigration::name() const
{
    return QStringLiteral("MaxBonusMenuMigration");
}

bool MaxBonusMenuMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("menu", "background_color TEXT"),
            addColumn("menu", "max_discount_percent REAL"),
            addColumn("menu", "max_expense_bonus_percent REAL"),
            addColumn("menu", "max_replenishment_bonus_percent REAL"),
        },
        NV_MIGRATION_SOURCE);
}

bool MaxBonusMenuMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("menu", "background_color"),
            dropColumn("menu", "max_discount_percent"),
            dropColumn("menu", "max_expense_bonus_percent"),
            dropColumn("menu", "max_replenishment_bonus_percent"),
        },
        NV_MIGRATION_SOURCE);
}
