/*
 * Adds the column total_spent to the table client and removes it, with its values, on the way
 * down.
 */
#include "clienttotalspentmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString ClientTotalSpentMigration::name() const
{
    return QStringLiteral("ClientTotalSpentMigration");
}

bool ClientTotalSpentMigration::up(const QSqlDatabase &db)
{
    // The column has no default, so existing clients hold NULL, not 0.
    return MigrationSteps::up(db, name(),
        {
            addColumn("client", "total_spent INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool ClientTotalSpentMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("client", "total_spent"),
        },
        NV_MIGRATION_SOURCE);
}
