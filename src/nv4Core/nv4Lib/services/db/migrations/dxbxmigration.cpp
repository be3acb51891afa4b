#include "dxbxmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("DxbxMigration");
} // namespace

QString DxbxMigration::name() const
{
    return kName;
}

bool DxbxMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("docs_in_box"),
            addColumn("receipt_item", "egais_status TEXT"),
            addColumn("receipt_item", "egais_description TEXT"),
        },
        NV_MIGRATION_SOURCE);
}

bool DxbxMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("docs_in_box"),
        },
        NV_MIGRATION_SOURCE);
}
