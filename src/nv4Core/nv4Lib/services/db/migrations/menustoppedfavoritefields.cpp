/*
 * Adds to the menu table who set the favourite and stopped marks and when, and drops these columns
 * on the way down.
 */
#include "menustoppedfavoritefields.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
// The name in its log records.
const QString kLogName = QStringLiteral("MenuStoppedFavoriteFields");
} // namespace

QString MenuStoppedFavoriteFields::name() const
{
    // Same text as MenuFavoriteMigration::name(). The log calls below pass kLogName instead, so
    // that the records of the two steps can be told apart.
    return QStringLiteral("MenuFavoriteMigration");
}

bool MenuStoppedFavoriteFields::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kLogName,
        {
            addColumn("menu", "favorite_by INTEGER"),
            addColumn("menu", "favorite_at INTEGER"),
            addColumn("menu", "stopped_by INTEGER"),
            addColumn("menu", "stopped_at INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool MenuStoppedFavoriteFields::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kLogName,
        {
            dropColumn("menu", "favorite_by"),
            dropColumn("menu", "favorite_at"),
            dropColumn("menu", "stopped_by"),
            dropColumn("menu", "stopped_at"),
        },
        NV_MIGRATION_SOURCE);
}
