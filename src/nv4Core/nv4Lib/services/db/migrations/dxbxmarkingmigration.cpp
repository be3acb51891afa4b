/*
 * Creates the docs_in_box_marking table and drops it with its rows on the way down. The layout
 * comes from CurrentSchema, so a change made there also changes what this step creates.
 */
#include "dxbxmarkingmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DxbxMarkingMigration::name() const
{
    return QStringLiteral("DxbxMarkingMigration");
}

bool DxbxMarkingMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("docs_in_box_marking"),
        },
        NV_MIGRATION_SOURCE);
}

bool DxbxMarkingMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("docs_in_box_marking"),
        },
        NV_MIGRATION_SOURCE);
}
