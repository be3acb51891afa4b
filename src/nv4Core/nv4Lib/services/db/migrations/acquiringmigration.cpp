#include "acquiringmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

namespace {
const QString kName = QStringLiteral("AcquiringMigration");
} // namespace

QString AcquiringMigration::name() const
{
    return kName;
}

bool AcquiringMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
        {
            addColumn("acquiring", "legal_entity_id INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool AcquiringMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, kName,
        {
            dropColumn("acquiring", "legal_entity_id"),
        },
        NV_MIGRATION_SOURCE);
}
