#include "kkttaskmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

#include <QSqlQuery>

namespace {
// The journal's first layout, restored on the way down.
const QString kOldLayout = QStringLiteral(
    "CREATE TABLE kkt_task_old (uuid TEXT PRIMARY KEY,timestamp INTEGER NOT NULL,"
    "kkt_name TEXT NOT NULL,kkt_fiskalnumber TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,"
    "answer TEXT DEFAULT '{}',error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,"
    "UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)");
} // namespace

QString KktTaskMigration::name() const
{
    return QStringLiteral("KktTaskMigration");
}

// SQLite adds a NOT NULL column without a default only to an empty table, so
// the journal is rebuilt in its current layout instead: the register of an
// old task is unknown (empty text), and its creation and change times are the
// task's old timestamp.
bool KktTaskMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            CurrentSchema::createStatement(QStringLiteral("kkt_task"), QStringLiteral("kkt_task_new"),
                                           false),
            QStringLiteral("INSERT INTO kkt_task_new (uuid, kkt_uuid, kkt_name, name, body, answer, "
                           "error_code, error_message, is_completed, created_at, updated_at) "
                           "SELECT uuid, '', kkt_name, name, body, answer, error_code, error_message, "
                           "is_completed, timestamp, timestamp FROM kkt_task"),
            QStringLiteral("DROP TABLE kkt_task"),
            QStringLiteral("ALTER TABLE kkt_task_new RENAME TO kkt_task"),
        },
        NV_MIGRATION_SOURCE);
}

// The way back rebuilds the first layout the same way (the fiscal number is
// unknown, the timestamp is the creation time) and changes nothing unless
// every step succeeds.
bool KktTaskMigration::down(const QSqlDatabase &db)
{
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down start");
    QSqlQuery query(db);
    query.exec(QStringLiteral("SAVEPOINT kkt_task_down"));
    const int failed = MigrationSteps::execUntilFailure(
        db,
        {
            kOldLayout,
            QStringLiteral("INSERT INTO kkt_task_old (uuid, timestamp, kkt_name, kkt_fiskalnumber, "
                           "name, body, answer, error_code, error_message, is_completed) "
                           "SELECT uuid, created_at, kkt_name, '', name, body, answer, error_code, "
                           "error_message, is_completed FROM kkt_task"),
            QStringLiteral("DROP TABLE kkt_task"),
            QStringLiteral("ALTER TABLE kkt_task_old RENAME TO kkt_task"),
        },
        nullptr);
    if (failed >= 0)
        query.exec(QStringLiteral("ROLLBACK TO kkt_task_down"));
    query.exec(QStringLiteral("RELEASE kkt_task_down"));
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down end");
    return true;
}
