#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

// Received rows that could not be applied (a constraint, a missing required
// value, a value of a wrong type), kept in the database table "sync_aside"
// until a later copy of the same record lets them join it. The server's
// download and the rows of other terminals share the store: a row set aside
// from one joins a copy arriving from the other.
//
// The table is not part of the schema's migrations: it is made by the first
// row set aside (CREATE TABLE IF NOT EXISTS, inside that row's transaction),
// so a database that never set a row aside has none, and a restart keeps
// what was set aside. At most maxRows rows are kept; the oldest go first,
// each with a warning.
//
// Every function runs on the given connection, inside the caller's open
// transaction when there is one, and throws DBException on failure.
namespace SyncAside {

inline constexpr qsizetype maxRows = 5000;
inline constexpr const char *tableName = "sync_aside";

// The rows of one table kept aside, by key (uuid). Empty when there are none.
QHash<QString, QJsonObject> rowsOf(const QSqlDatabase &db, const QString &table);
// The kept row of one record, taken out of the store.
std::optional<QJsonObject> take(const QSqlDatabase &db, const QString &table, const QString &key);
// Keeps the row (replacing an older kept copy of the record) with the reason
// it could not be applied; drops the oldest rows beyond maxRows.
void keep(const QSqlDatabase &db, const QString &table, const QString &key, const QJsonObject &row,
          const QString &reason);
// Forgets the kept row of the record, if any.
void remove(const QSqlDatabase &db, const QString &table, const QString &key);
// How many rows are kept.
qsizetype count(const QSqlDatabase &db);

// Whether a failed write was the row's own fault (a constraint, a value of a
// wrong type or size), so that setting the row aside lets the rest go on;
// any other failure (a busy, full or broken database) fails the whole write.
bool isRowFault(const QSqlError &error);

// A received row's "uuid" (with byId its "id") as text; empty when the row
// has none (or not a text, an id not a whole number).
QString keyOf(const QJsonObject &row, bool byId);

} // namespace SyncAside
