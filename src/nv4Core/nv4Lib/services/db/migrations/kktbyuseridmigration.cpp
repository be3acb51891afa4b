#include "kktbyuseridmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("KktByUserIdMigration");
} // namespace

QString KktByUserIdMigration::name() const
{
    return kName;
}

bool KktByUserIdMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("kkt", "fiscal_user_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool KktByUserIdMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("kkt", "fiscal_user_id"),
        },
        NV_MIGRATION_SOURCE);
}
