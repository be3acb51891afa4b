/*
 * Builds and starts the SQL for the device tables. SQL cannot bind table and column names, so they
 * are put into the text, and each operation first compares the table with deviceTables(); the two
 * that write records also check the column names. A refused call comes back as a future that has
 * already failed, so callers handle it as they handle a database error. Inserts go through
 * EntityRepo, the other statements straight to AsyncSQLQuery.
 */
#include "devicerepo.h"

#include <QPromise>
#include <QSqlError>

#include "repos/entityrepo.h"
#include "shared/appexception.h"

namespace {

// Makes a finished future that holds a DBException. finish() has to be called, because a QPromise
// destroyed before it cancels its future.
QFuture<SqlResult> failed(const QString &text)
{
    QPromise<SqlResult> promise;
    QFuture<SqlResult> future = promise.future();
    promise.start();
    promise.setException(DBException(QSqlError(text, QString(), QSqlError::StatementError)));
    promise.finish();
    return future;
}

bool isDeviceTable(const QString &table)
{
    return DeviceRepo::deviceTables().contains(table);
}

QFuture<SqlResult> unknownTable(const QString &table)
{
    return failed(QStringLiteral("not a device table: %1").arg(table));
}

// A column name as the records declare it: letters, digits and '_' only.
bool isColumnName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        // isLetterOrNumber() accepts letters of any script, so the limit of 128 narrows it to
        // ASCII: "deleted_at" passes, while "é", a space or a quote is refused.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

bool areColumnNames(const QStringList &names)
{
    // An empty list would produce "SET () = ()", which is not valid SQL.
    if (names.isEmpty())
        return false;
    for (const QString &name : names) {
        if (!isColumnName(name))
            return false;
    }
    return true;
}

} // namespace

DeviceRepo::DeviceRepo(QObject *parent)
    : QObject(parent)
{
}

const QStringList &DeviceRepo::deviceTables()
{
    static const QStringList tables{QStringLiteral("kkt"), QStringLiteral("printer")};
    return tables;
}

QFuture<SqlResult> DeviceRepo::asyncClear(const QString &table)
{
    if (!isDeviceTable(table))
        return unknownTable(table);
    return AsyncSQLQuery::exec(QStringLiteral("DELETE FROM %1").arg(table));
}

QFuture<SqlResult> DeviceRepo::asyncSelect(const QString &table, qint32 terminalUserId)
{
    if (!isDeviceTable(table))
        return unknownTable(table);
    // The parentheses around the OR matter: AND binds tighter, so without them deleted rows of no
    // terminal user would be selected too.
    return AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM %1 WHERE deleted_at IS NULL AND "
                                              "(terminal_user_id = ? OR terminal_user_id IS NULL);")
                                   .arg(table),
                               {terminalUserId});
}

QFuture<SqlResult> DeviceRepo::asyncRemoveDeleted(const QString &table)
{
    if (!isDeviceTable(table))
        return unknownTable(table);
    return AsyncSQLQuery::exec(QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL;").arg(table));
}

QFuture<SqlResult> DeviceRepo::asyncRemove(const QString &table, const QString &uuid)
{
    if (!isDeviceTable(table))
        return unknownTable(table);
    return AsyncSQLQuery::exec(QStringLiteral("DELETE FROM %1 WHERE uuid = ?").arg(table), {uuid});
}

QFuture<SqlResult> DeviceRepo::asyncUpdate(const SyncEntity *record)
{
    if (!record)
        return failed(QStringLiteral("no device record"));
    // The table comes from the record, so it is checked here just like a name passed in by a
    // caller.
    const QString table = record->tableName();
    if (!isDeviceTable(table))
        return unknownTable(table);
    const QStringList columns = record->columns();
    if (!areColumnNames(columns))
        return failed(QStringLiteral("bad column list of %1").arg(table));

    QVariantList values = record->rowValues();
    // One mark for each column: the columns uuid and name give "?,?" and the text "SET (uuid,name)
    // = (?,?) WHERE uuid = ?".
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    // The uuid for the WHERE clause must come last, after the column values, as the marks are
    // filled in order. In the two-column example three values are bound.
    values.append(record->uuid);
    return AsyncSQLQuery::exec(QStringLiteral("UPDATE %1 SET (%2) = (%3) WHERE uuid = ?")
                                   .arg(table, columns.join(QLatin1Char(',')), marks),
                               values);
}

QFuture<SqlResult> DeviceRepo::asyncInsert(const QList<SyncEntity *> &records)
{
    // The null test covers the whole list before first() and the loop below dereference its
    // pointers.
    if (records.isEmpty() || records.contains(nullptr))
        return failed(QStringLiteral("no device records to insert"));
    const QString table = records.first()->tableName();
    if (!isDeviceTable(table))
        return unknownTable(table);
    const QStringList columns = records.first()->columns();
    if (!areColumnNames(columns))
        return failed(QStringLiteral("bad column list of %1").arg(table));

    QList<QVariantList> rows;
    rows.reserve(records.size());
    for (const SyncEntity *record : records) {
        // One column list serves all rows, so a record with other columns, or the same ones in
        // another order, would put values under the wrong names. The test runs before anything is
        // written, so a refusal leaves the table as it was.
        if (record->tableName() != table || record->columns() != columns)
            return failed(QStringLiteral("device records of different tables in one insert"));
        rows.append(record->rowValues());
    }
    // `rows` holds the values themselves, so work on the pool does not touch the record pointers.
    // The void result becomes an empty SqlResult to fit the return type.
    return chain(EntityRepo::insertRows(table, columns, rows)).then([]() { return SqlResult(); });
}
