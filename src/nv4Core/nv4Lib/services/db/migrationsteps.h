#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <string>

#include "services/logs/logger.h"

// Where a migration's records come from: the source file's base name, the
// method ("up" or "down") and the line.
struct MigrationSource
{
    std::string file;
    const char *function;
    int line;
};

#define NV_MIGRATION_SOURCE MigrationSource{::extractFileName(__FILE__), __FUNCTION__, __LINE__}

// The common shape of a migration's up() and down().
namespace MigrationSteps {

// "[DB] op=migrate msg=<name>:<suffix>" at debug level.
void logProgress(const MigrationSource &src, const QString &name, const char *suffix);

// "<prefix>" followed by the quoted error text, at warning level.
void logError(const MigrationSource &src, const QSqlError &error,
              const char *prefix = "[DB] op=migrate status=error db-error=");

// Sends a failure to Qt's message output as a critical message without a
// source location: the method's signature, a blank and the quoted error.
void logQtCritical(const char *signature, const QSqlError &error);

// Runs the statements in order on one query; stops at the first failure.
// Returns the index of the failing statement or -1, and its error.
int execUntilFailure(const QSqlDatabase &db, const QStringList &statements, QSqlError *error);

// Runs every statement in order whatever its outcome.
void execAll(const QSqlDatabase &db, const QStringList &statements);

// up(): start record, statements until the first failure (error record,
// false), end record, true.
bool up(const QSqlDatabase &db, const QString &name, const QStringList &statements,
        const MigrationSource &src,
        const char *errorPrefix = "[DB] op=migrate status=error db-error=");

// down(): start record, every statement whatever its outcome, end record, true.
bool down(const QSqlDatabase &db, const QString &name, const QStringList &statements,
          const MigrationSource &src);

// A table name as the statements write it (keywords in backticks).
QString quotedTable(const QString &table);

// Text of the SQL statements that the steps use.
QString addColumn(const QString &table, const QString &columnDefinition);
QString dropColumn(const QString &table, const QString &column);
QString dropTable(const QString &table);

// The statement that resets the server download watermark.
QString resetLastUpdate();

} // namespace MigrationSteps
