#include "sortmenucategoriesmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("SortMenuCategoriesMigration");
} // namespace

QString SortMenuCategoriesMigration::name() const
{
    return kName;
}

bool SortMenuCategoriesMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("menu_category", "sort_position INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool SortMenuCategoriesMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("menu_category", "sort_position"),
        },
        NV_MIGRATION_SOURCE);
}
