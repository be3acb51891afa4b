/*
 * Replaces the table barcode with an empty one in the current layout; down() has no statements to
 * undo that.
 */
#include "barcodenomenclaturemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString BarcodeNomenclatureMigration::name() const
{
    return QStringLiteral("BarcodeNomenclatureMigration");
}

bool BarcodeNomenclatureMigration::up(const QSqlDatabase &db)
{
    // The drop must come first, or the old table would still hold the name.
    return MigrationSteps::up(db, name(),
        {
            dropTable("barcode"),
            CurrentSchema::createStatement("barcode"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool BarcodeNomenclatureMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {},
        NV_MIGRATION_SOURCE);
}
