/*
 * Adds a text colour to the department table and removes it on the way down. Departments that
 * exist already read NULL there, as the column has no default.
 */
#include "departmentscolormigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString DepartmentsColorMigration::name() const
{
    return QStringLiteral("DepartmentsColorMigration");
}

bool DepartmentsColorMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("department", "color TEXT"),
        },
        NV_MIGRATION_SOURCE);
}

bool DepartmentsColorMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("department", "color"),
        },
        NV_MIGRATION_SOURCE);
}
