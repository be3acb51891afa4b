#include "clienttotalspentmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("ClientTotalSpentMigration");
} // namespace

QString ClientTotalSpentMigration::name() const
{
    return kName;
}

bool ClientTotalSpentMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("client", "total_spent INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool ClientTotalSpentMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("client", "total_spent"),
        },
        NV_MIGRATION_SOURCE);
}
