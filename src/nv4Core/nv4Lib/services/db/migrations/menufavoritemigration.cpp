/*
 * Adds the favourite and stopped marks and the stop comment to the menu table, and drops them on
 * the way down. Entries stored before the step hold NULL in all three, which is neither true nor
 * false.
 */
#include "menufavoritemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString MenuFavoriteMigration::name() const
{
    return QStringLiteral("MenuFavoriteMigration");
}

bool MenuFavoriteMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("menu", "is_favorite BOOLEAN"),
            addColumn("menu", "is_stopped BOOLEAN"),
            addColumn("menu", "stopped_comment BOOLEAN"),
        },
        NV_MIGRATION_SOURCE);
}

bool MenuFavoriteMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("menu", "is_favorite"),
            dropColumn("menu", "is_stopped"),
            dropColumn("menu", "stopped_comment"),
        },
        NV_MIGRATION_SOURCE);
}
