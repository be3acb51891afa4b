#include "migrationsteps.h"

#include <QDebug>
#include <QMessageLogger>
#include <QSqlQuery>

namespace MigrationSteps {

QString quotedTable(const QString &table)
{
    // `order` and `table` are SQL keywords; `promo_image` is written the same way.
    if (table == QLatin1String("order") || table == QLatin1String("table")
        || table == QLatin1String("promo_image"))
        return QLatin1Char('`') + table + QLatin1Char('`');
    return table;
}

void logProgress(const MigrationSource &src, const QString &name, const char *suffix)
{
    const QString text = QStringLiteral("[DB] op=migrate msg=") + name + QLatin1Char(':')
                         + QLatin1String(suffix);
    Logger::debugInfo(text, src.file.c_str(), src.function, src.line, 0);
}

void logError(const MigrationSource &src, const QSqlError &error, const char *prefix)
{
    QString text;
    {
        QDebug stream(&text);
        stream.nospace() << prefix << error.text();
    }
    Logger::debugInfo(text, src.file.c_str(), src.function, src.line, 2);
}

void logQtCritical(const char *signature, const QSqlError &error)
{
    QMessageLogger(nullptr, 0, nullptr, "default").critical() << signature << error.text();
}

int execUntilFailure(const QSqlDatabase &db, const QStringList &statements, QSqlError *error)
{
    QSqlQuery query(db);
    for (int i = 0; i < statements.size(); ++i) {
        if (!query.exec(statements.at(i))) {
            if (error)
                *error = query.lastError();
            return i;
        }
        query.finish();
    }
    return -1;
}

void execAll(const QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        query.exec(statement);
        query.finish();
    }
}

bool up(const QSqlDatabase &db, const QString &name, const QStringList &statements,
        const MigrationSource &src, const char *errorPrefix)
{
    logProgress(src, name, "up start");
    QSqlError error;
    if (execUntilFailure(db, statements, &error) >= 0) {
        logError(src, error, errorPrefix);
        return false;
    }
    logProgress(src, name, "up end");
    return true;
}

bool down(const QSqlDatabase &db, const QString &name, const QStringList &statements,
          const MigrationSource &src)
{
    logProgress(src, name, "down start");
    execAll(db, statements);
    logProgress(src, name, "down end");
    return true;
}

QString addColumn(const QString &table, const QString &columnDefinition)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quotedTable(table), columnDefinition);
}

QString dropColumn(const QString &table, const QString &column)
{
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quotedTable(table), column);
}

QString dropTable(const QString &table)
{
    return QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedTable(table));
}

QString resetLastUpdate()
{
    return QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'");
}

} // namespace MigrationSteps
