#include "orderscreenappmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

#include <QSqlQuery>

QString OrderScreenAppMigration::name() const
{
    return QStringLiteral("OrderScreenMigration");
}

bool OrderScreenAppMigration::up(const QSqlDatabase &db)
{
    // Reports a failure only through its result: the end record (with its
    // two colons) is written whatever the outcome.
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "up start");
    QSqlQuery query(db);
    const bool ok = query.exec(CurrentSchema::createStatement(QStringLiteral("order_screen_app")));
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), ":up end");
    return ok;
}

bool OrderScreenAppMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(), {MigrationSteps::dropTable(QStringLiteral("order_screen_app"))},
                                NV_MIGRATION_SOURCE);
}
