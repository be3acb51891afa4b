/*
 * Creates and drops the log tables with plain statements on the caller's connection. Neither
 * method opens a transaction, so a step that fails halfway is undone only by a transaction or a
 * down() of the caller's.
 */
#include "logmigration.h"

#include <QSqlQuery>

bool InitLogMigration::up(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT,name TEXT NOT NULL)")))
        return false;
    return q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS logs (id INTEGER PRIMARY KEY AUTOINCREMENT,timestamp INTEGER "
        "NOT NULL,level INTEGER NOT NULL,message TEXT NOT NULL,file TEXT,line NUMERIC NOT "
        "NULL,function TEXT NOT NULL,is_sync INTEGER NOT NULL)"));
}

bool InitLogMigration::down(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Both drops run before their results are combined, so a failed first one does not skip the
    // second.
    const bool migrations = q.exec(QStringLiteral("DROP TABLE IF EXISTS migrations"));
    const bool logs = q.exec(QStringLiteral("DROP TABLE IF EXISTS logs"));
    return migrations && logs;
}
