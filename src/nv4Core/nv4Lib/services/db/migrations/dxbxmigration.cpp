/*
 * Creates docs_in_box in its current layout and adds two EGAIS text columns to receipt items.
 */
#include "dxbxmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DxbxMigration::name() const
{
    return QStringLiteral("DxbxMigration");
}

bool DxbxMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("docs_in_box"),
            addColumn("receipt_item", "egais_status TEXT"),
            addColumn("receipt_item", "egais_description TEXT"),
        },
        NV_MIGRATION_SOURCE);
}

bool DxbxMigration::down(const QSqlDatabase &db)
{
    // Only the table goes: egais_status and egais_description stay on receipt_item with their
    // values, so a later up() finds them there.
    return MigrationSteps::down(db, name(),
        {
            dropTable("docs_in_box"),
        },
        NV_MIGRATION_SOURCE);
}
