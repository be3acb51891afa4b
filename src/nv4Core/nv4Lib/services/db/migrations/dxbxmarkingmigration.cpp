#include "dxbxmarkingmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("DxbxMarkingMigration");
} // namespace

QString DxbxMarkingMigration::name() const
{
    return kName;
}

bool DxbxMarkingMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("docs_in_box_marking"),
        },
        NV_MIGRATION_SOURCE);
}

bool DxbxMarkingMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("docs_in_box_marking"),
        },
        NV_MIGRATION_SOURCE);
}
