/*
 * Creates the order_delivery table in its current layout and records on each order where it came
 * from; the way down removes both.
 */
#include "orderdeliverymigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString OrderDeliveryMigration::name() const
{
    return QStringLiteral("OrderDeliveryMigration");
}

bool OrderDeliveryMigration::up(const QSqlDatabase &db)
{
    // The defaults also reach orders stored earlier: an old row reads source 'local' and
    // source_type 'self' without an update.
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement("order_delivery"),
            addColumn("order", "source TEXT DEFAULT 'local'"),
            addColumn("order", "source_type TEXT DEFAULT 'self'"),
        },
        NV_MIGRATION_SOURCE);
}

bool OrderDeliveryMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("order_delivery"),
            dropColumn("order", "source"),
            dropColumn("order", "source_type"),
        },
        NV_MIGRATION_SOURCE);
}
