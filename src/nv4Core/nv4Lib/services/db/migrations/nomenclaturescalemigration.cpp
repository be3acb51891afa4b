#include "nomenclaturescalemigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("NomenclatureScaleMigration");
} // namespace

QString NomenclatureScaleMigration::name() const
{
    return kName;
}

bool NomenclatureScaleMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("nomenclature", "scale_name TEXT"),
            addColumn("nomenclature", "scale_value INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool NomenclatureScaleMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("nomenclature", "scale_name"),
            dropColumn("nomenclature", "scale_value"),
        },
        NV_MIGRATION_SOURCE);
}
