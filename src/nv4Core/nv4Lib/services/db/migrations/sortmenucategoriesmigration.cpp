#include "sortmenucategoriesmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString SortMenuCategoriesMigration::name() const
{
    return QStringLiteral("SortMenuCategoriesMigration");
}

bool SortMenuCategoriesMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("menu_category", "sort_position INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool SortMenuCategoriesMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("menu_category", "sort_position"),
        },
        NV_MIGRATION_SOURCE);
}
