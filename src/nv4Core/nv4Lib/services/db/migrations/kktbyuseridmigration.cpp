/*
 * Adds a nullable integer fiscal_user_id to the kkt table and drops it on the way down, which
 * loses the values stored in it.
 */
#include "kktbyuseridmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString KktByUserIdMigration::name() const
{
    return QStringLiteral("KktByUserIdMigration");
}

bool KktByUserIdMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("kkt", "fiscal_user_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool KktByUserIdMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("kkt", "fiscal_user_id"),
        },
        NV_MIGRATION_SOURCE);
}
