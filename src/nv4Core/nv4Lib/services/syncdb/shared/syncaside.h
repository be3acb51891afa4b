#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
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
// what was set aside. At most maxRows rows are kept: a writer that kept rows
// calls trim() once before it commits, and the oldest go first, the first
// few each with a warning and the rest counted in one. A row whose text passes maxBodyBytes is not kept (a warning
// names it).
//
// Every function runs on the given connection, inside the caller's open
// transaction when there is one, and throws DBException on failure.
namespace SyncAside {

inline constexpr qsizetype maxRows = 5000;
// The rows one trim names in a warning each; the rest it drops are counted
// in one more.
inline constexpr qsizetype namedDrops = 20;
// The largest row kept, as compact JSON text in bytes.
inline constexpr qsizetype maxBodyBytes = 64 * 1024;
inline constexpr const char *tableName = "sync_aside";

// One row to keep: its key, the row and the reason it could not be applied.
struct Kept
{
    QString key;
    QJsonObject row;
    QString reason;
};

// The rows of one table kept aside, by key (uuid). Empty when there are none.
QHash<QString, QJsonObject> rowsOf(const QSqlDatabase &db, const QString &table);
// The kept row of one record, taken out of the store.
std::optional<QJsonObject> take(const QSqlDatabase &db, const QString &table, const QString &key);
// The kept rows of the given records (by key), taken out of the store with
// one read and one delete.
QHash<QString, QJsonObject> takeAll(const QSqlDatabase &db, const QString &table, const QStringList &keys);
// Keeps the row (replacing an older kept copy of the record, which moves to
// the newest place) with the reason it could not be applied; a row too large
// to keep is dropped with a warning. The store is trimmed by trim().
void keep(const QSqlDatabase &db, const QString &table, const QString &key, const QJsonObject &row,
          const QString &reason);
// The same for several rows of one table, written together.
void keepAll(const QSqlDatabase &db, const QString &table, const QList<Kept> &rows);
// Drops the oldest rows beyond maxRows, the first namedDrops each with a
// warning, the others counted in one.
void trim(const QSqlDatabase &db);
// The same for another store of received rows made like this one (columns
// seq, table_name and uuid; `store` one of the program's own table names):
// its oldest rows beyond `limit` go, logged under `op`. Nothing when the
// store has not been made.
void trimStore(const QSqlDatabase &db, const QString &store, qsizetype limit, const char *op);
// Whether the store (a table of the program's own) has been made.
bool storeExists(const QSqlDatabase &db, const QString &store);
// Forgets the kept row of the record, if any.
void remove(const QSqlDatabase &db, const QString &table, const QString &key);
// How many rows are kept.
qsizetype count(const QSqlDatabase &db);

// Whether a failed write was the row's own fault (a constraint, a value of a
// wrong type or size), so that setting the row aside lets the rest go on;
// any other failure (a busy, full or broken database) fails the whole write.
bool isRowFault(const QSqlError &error);
// Whether a failure was the database's own and may pass (a full disk, a
// busy or locked database, an I/O error, no memory, a file that could not
// be opened or written): what failed so is kept and done again later, not
// set aside or dropped.
bool isDatabaseFault(const QSqlError &error);

// Calls `run` with groups of the keys, each as the bind markers of an IN
// list and its values. Every group has the same number of markers (the last
// one repeats its first key), so that each statement's text is one its
// connection keeps prepared.
void inGroups(const QStringList &keys, const std::function<void(const QString &marks, const QVariantList &values)> &run);

// A received row's "uuid" (with byId its "id") as text; empty when the row
// has none (or not a text, an id not a whole number).
QString keyOf(const QJsonObject &row, bool byId);

} // namespace SyncAside
