#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

#include "syncaside.h"

// Received rows dated too far ahead of this terminal's clock to be applied
// yet (EntitiesUpdater), kept in the database table "sync_later" until the
// clock comes near enough to them. One row per record (table and key): a
// copy kept again replaces the kept one (the caller merges them first).
//
// Made like the store of rows set aside (SyncAside): the table comes with
// the first row kept, so a database that never kept one has none; a restart
// keeps what is kept. At most maxRows rows are kept (a writer that kept rows
// calls trim() before it commits; the oldest go, with a warning), and a row
// whose text passes maxBodyBytes is not kept (a warning names it).
//
// Each row keeps the whole id of the terminal or device that sent it (cut
// only when it would take the row past maxBodyBytes) and
// how its set was to be handed on (decided when the set arrived), so that
// the row is handed on by that decision when it comes due, whoever is
// linked then and across a restart. A store kept by an earlier version
// lacks that column: it is added with the first row kept, and the rows
// kept before it read as handed on as a terminal's set (a change answered
// "ok" must reach the back office; a copy too many is harmless there).
//
// Every function runs on the given connection, inside the caller's open
// transaction when there is one, and throws DBException on failure.
namespace SyncLater {

inline constexpr qsizetype maxRows = SyncAside::maxRows;
inline constexpr qsizetype maxBodyBytes = SyncAside::maxBodyBytes;
inline constexpr const char *tableName = "sync_later";
// How a row kept by a version that did not store it is handed on
// (EntitiesUpdater::HandOn::AsTerminal).
inline constexpr int defaultHandOn = 1;

// One kept row.
struct Row
{
    QString table;
    QString key;
    QJsonObject row;
    // Its updated_at: when it may be applied.
    qint64 time = 0;
    // The terminal or device that sent it (its whole id).
    QString from;
    // How its set was to be handed on (EntitiesUpdater::HandOn).
    int handOn = defaultHandOn;
    // Its place in the store (rows read from it).
    qint64 seq = 0;
};

// Keeps the rows (each replacing the kept copy of its record).
void keepAll(const QSqlDatabase &db, const QList<Row> &rows);
// The kept rows of the given records of one table, whole (place and time
// included), by key.
QHash<QString, Row> keptOf(const QSqlDatabase &db, const QString &table, const QStringList &keys);
// The rows dated `upTo` or earlier, oldest first, at most `limit`.
QList<Row> dueRows(const QSqlDatabase &db, qint64 upTo, qsizetype limit);
// Forgets the rows read with these places; returns the places this call
// removed (a row another writer forgot or replaced meanwhile is not among
// them).
QList<qint64> removeAll(const QSqlDatabase &db, const QList<qint64> &seqs);
// The earliest time among the kept rows; none when nothing is kept.
std::optional<qint64> earliest(const QSqlDatabase &db);
// Drops the oldest rows beyond maxRows, with a warning.
void trim(const QSqlDatabase &db);
// How many rows are kept.
qsizetype count(const QSqlDatabase &db);

} // namespace SyncLater
