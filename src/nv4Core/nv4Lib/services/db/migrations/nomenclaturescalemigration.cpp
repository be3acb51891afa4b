/*
 * Adds a scale name and an integer scale value to the nomenclature table, and drops both on the
 * way down. Neither has a default, so existing rows read NULL until they are written again.
 */
#include "nomenclaturescalemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString NomenclatureScaleMigration::name() const
{
    return QStringLiteral("NomenclatureScaleMigration");
}

bool NomenclatureScaleMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("nomenclature", "scale_name TEXT"),
            addColumn("nomenclature", "scale_value INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool NomenclatureScaleMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("nomenclature", "scale_name"),
            dropColumn("nomenclature", "scale_value"),
        },
        NV_MIGRATION_SOURCE);
}
