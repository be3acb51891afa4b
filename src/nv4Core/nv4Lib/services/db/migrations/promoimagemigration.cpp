#include "promoimagemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("PromoImageMigration");
} // namespace

QString PromoImageMigration::name() const
{
    return kName;
}

bool PromoImageMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            CurrentSchema::createStatement("promo_image"),
        },
        NV_MIGRATION_SOURCE);
}

bool PromoImageMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropTable("promo_image"),
        },
        NV_MIGRATION_SOURCE);
}
