#include "menufavoritemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("MenuFavoriteMigration");
} // namespace

QString MenuFavoriteMigration::name() const
{
    return kName;
}

bool MenuFavoriteMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("menu", "is_favorite BOOLEAN"),
            addColumn("menu", "is_stopped BOOLEAN"),
            addColumn("menu", "stopped_comment BOOLEAN"),
        },
        NV_MIGRATION_SOURCE);
}

bool MenuFavoriteMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("menu", "is_favorite"),
            dropColumn("menu", "is_stopped"),
            dropColumn("menu", "stopped_comment"),
        },
        NV_MIGRATION_SOURCE);
}
