/*
 * Creates the promo_image table from the current schema and drops it with its rows on the way
 * down. A table that exists already is left as it is, even if its layout differs.
 */
#include "promoimagemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString PromoImageMigration::name() const
{
    return QStringLiteral("PromoImageMigration");
}

bool PromoImageMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("promo_image"),
        },
        NV_MIGRATION_SOURCE);
}

bool PromoImageMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("promo_image"),
        },
        NV_MIGRATION_SOURCE);
}
