#include "departmentscolormigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("DepartmentsColorMigration");
} // namespace

QString DepartmentsColorMigration::name() const
{
    return kName;
}

bool DepartmentsColorMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("department", "color TEXT"),
        },
        NV_MIGRATION_SOURCE);
}

bool DepartmentsColorMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("department", "color"),
        },
        NV_MIGRATION_SOURCE);
}
