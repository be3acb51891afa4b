/*
 * Adds the column legal_entity_id to the table acquiring and drops it again on the way down.
 */
#include "acquiringmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString AcquiringMigration::name() const
{
    return QStringLiteral("AcquiringMigration");
}

bool AcquiringMigration::up(const QSqlDatabase &db)
{
    // The namespace is spelled out because a plain up() would find this member function first.
    return MigrationSteps::up(db, name(),
        {
            addColumn("acquiring", "legal_entity_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool AcquiringMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("acquiring", "legal_entity_id"),
        },
        NV_MIGRATION_SOURCE);
}
