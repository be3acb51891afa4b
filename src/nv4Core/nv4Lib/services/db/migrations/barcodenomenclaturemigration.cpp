#include "barcodenomenclaturemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("BarcodeNomenclatureMigration");
} // namespace

QString BarcodeNomenclatureMigration::name() const
{
    return kName;
}

bool BarcodeNomenclatureMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            dropTable("barcode"),
            CurrentSchema::createStatement("barcode"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool BarcodeNomenclatureMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {},
        NV_MIGRATION_SOURCE);
}
