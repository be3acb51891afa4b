/*
 * Holds received rows in a database table until their time comes, then hands them back in time
 * order. Writing goes through keepAll, which makes or upgrades the table on demand, while the
 * readers check that it exists and treat a missing one as empty. dueRows leaves the rows it
 * returns in place, so a caller finishes by passing their seq values to removeAll. Nothing is
 * cached between calls: the state is in the table, and each function looks it up again on the
 * connection it is given.
 */
#include "synclater.h"

#include <QJsonDocument>
#include <QSqlRecord>
#include <QVariantList>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/asyncsqlquery.h"
#include "shared/textexcerpt.h"

namespace SyncLater {

namespace {

// The SQL texts below spell the table name out, so a change of the constant has to be made in them
// as well.
QString laterStore()
{
    return QString::fromLatin1(tableName);
}

// The store has the column of the hand-on decision (a store kept by an
// earlier version has not).
bool hasHandOn(const QSqlDatabase &db)
{
    return !AsyncSQLQuery::run(db, QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = 'hand_on'"),
                               {laterStore()})
                .isEmpty();
}

// Makes the store, or gives a store of an earlier version the column of the
// hand-on decision (its rows take the default).
void prepareStore(const QSqlDatabase &db)
{
    if (SyncAside::storeExists(db, laterStore())) {
        // SQLite accepts a NOT NULL column on a table that already has rows when it comes with a
        // non-null default, which the rows already stored then read as their value.
        if (!hasHandOn(db))
            AsyncSQLQuery::run(db, QStringLiteral("ALTER TABLE sync_later ADD COLUMN hand_on INTEGER NOT NULL DEFAULT %1")
                                       .arg(defaultHandOn));
        return;
    }
    AsyncSQLQuery::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_later ("
                                          "seq INTEGER PRIMARY KEY, "
                                          "table_name TEXT NOT NULL, "
                                          "uuid TEXT NOT NULL, "
                                          "body TEXT NOT NULL, "
                                          "updated_at INTEGER NOT NULL, "
                                          "sender TEXT, "
                                          "hand_on INTEGER NOT NULL DEFAULT %1, "
                                          "UNIQUE (table_name, uuid))")
                               .arg(defaultHandOn));
}

// A kept row as read: seq, table_name, uuid, body, updated_at, sender and
// hand_on (or its default).
Row rowOf(const QSqlRecord &record)
{
    // Values are read by position, so the order must match the list in rowColumns(). A body that
    // does not parse as a JSON object gives an empty row.
    Row row;
    row.seq = record.value(0).toLongLong();
    row.table = record.value(1).toString();
    row.key = record.value(2).toString();
    row.row = QJsonDocument::fromJson(record.value(3).toByteArray()).object();
    row.time = record.value(4).toLongLong();
    row.from = record.value(5).toString();
    const QVariant handOn = record.value(6);
    row.handOn = handOn.isNull() ? defaultHandOn : handOn.toInt();
    return row;
}

// The columns rowOf() reads, for a store of this or an earlier version.
QString rowColumns(const QSqlDatabase &db)
{
    // Reading does not alter the table: for one without the column, a literal NULL fills the
    // seventh place, and rowOf() turns it into the default.
    return hasHandOn(db) ? QStringLiteral("seq, table_name, uuid, body, updated_at, sender, hand_on")
                         : QStringLiteral("seq, table_name, uuid, body, updated_at, sender, NULL");
}

} // namespace

void keepAll(const QSqlDatabase &db, const QList<Row> &rows)
{
    // The table is looked at once per call, and not before a row passes the size check: a call
    // whose rows are all too large creates nothing.
    bool prepared = false;
    for (const Row &kept : rows) {
        const QByteArray body = QJsonDocument(kept.row).toJson(QJsonDocument::Compact);
        if (body.size() > maxBodyBytes) {
            NV_LOG_INPUT_WARNING("[SYNC] op=keepLater status=dropped reason=too-large table=" << kept.table.left(64)
                                                                                       << " uuid=" << kept.key.left(64)
                                                                                       << " bytes=" << body.size()
                                                                                       << " limit=" << maxBodyBytes);
            continue;
        }
        // The sender is kept whole, within the row's bound with its text; an
        // id beyond that (no terminal's or device's) is kept cut: the
        // decision that it names is kept whole beside it.
        QString sender = kept.from;
        // Sizes are UTF-8 bytes, not characters. With the limit of 65536, a body of 65530 bytes
        // and a sender of 10 make 65540, so the sender is shortened and the row is still kept.
        if (body.size() + sender.toUtf8().size() > maxBodyBytes)
            sender = TextExcerpt::of(sender, TextExcerpt::idLimit);
        if (!prepared) {
            prepareStore(db);
            prepared = true;
        }
        // A copy kept again takes the newest place.
        AsyncSQLQuery::run(db,
                           QStringLiteral("INSERT OR REPLACE INTO sync_later (table_name, uuid, body, updated_at, sender, "
                                          "hand_on) VALUES (?,?,?,?,?,?)"),
                           {kept.table, kept.key, QString::fromUtf8(body), kept.time, sender, kept.handOn});
    }
}

QHash<QString, Row> keptOf(const QSqlDatabase &db, const QString &table, const QStringList &keys)
{
    QHash<QString, Row> rows;
    if (keys.isEmpty() || !SyncAside::storeExists(db, laterStore()))
        return rows;
    const QString columns = rowColumns(db);
    // The table name is bound first, as its marker precedes the IN list. A key repeated to fill
    // the last group does no harm, since IN matches a row once.
    SyncAside::inGroups(keys, [&](const QString &marks, const QVariantList &values) {
        const SqlResult found = AsyncSQLQuery::run(
            db, QStringLiteral("SELECT %1 FROM sync_later WHERE table_name = ? AND uuid IN (%2)").arg(columns, marks),
            QVariantList{table} + values);
        for (const QSqlRecord &record : found) {
            const Row row = rowOf(record);
            rows.insert(row.key, row);
        }
    });
    return rows;
}

QList<Row> dueRows(const QSqlDatabase &db, qint64 upTo, qsizetype limit)
{
    QList<Row> rows;
    if (!SyncAside::storeExists(db, laterStore()))
        return rows;
    // Equal times are ordered by seq, so the result is stable. With limit 2 and times 900 (seq 5),
    // 900 (seq 2) and 1000 (seq 1), seqs 2 and 5 come back first.
    const SqlResult found = AsyncSQLQuery::run(
        db,
        QStringLiteral("SELECT %1 FROM sync_later WHERE updated_at <= ? ORDER BY updated_at, seq LIMIT ?")
            .arg(rowColumns(db)),
        {upTo, qint64(limit)});
    for (const QSqlRecord &record : found)
        rows << rowOf(record);
    return rows;
}

QList<qint64> removeAll(const QSqlDatabase &db, const QList<qint64> &seqs)
{
    QList<qint64> removed;
    for (qint64 seq : seqs) {
        // Unlike the readers, this does not check for the table, so the seqs should come from rows
        // read out of it; an empty list runs no statement.
        if (AsyncSQLQuery::run(db, QStringLiteral("DELETE FROM sync_later WHERE seq = ?"), {seq}).rowsAffected > 0)
            removed << seq;
    }
    return removed;
}

std::optional<qint64> earliest(const QSqlDatabase &db)
{
    if (!SyncAside::storeExists(db, laterStore()))
        return std::nullopt;
    const QVariant first = AsyncSQLQuery::run(db, QStringLiteral("SELECT MIN(updated_at) FROM sync_later")).scalar();
    // MIN over an empty table still returns one row, holding NULL; without this check an emptied
    // store would report time 0.
    if (first.isNull())
        return std::nullopt;
    return first.toLongLong();
}

void trim(const QSqlDatabase &db)
{
    // Uses the same op name as the too-large warning in keepAll, so both kinds of loss are found
    // under one name in the log.
    SyncAside::trimStore(db, laterStore(), maxRows, "keepLater");
}

qsizetype count(const QSqlDatabase &db)
{
    if (!SyncAside::storeExists(db, laterStore()))
        return 0;
    return AsyncSQLQuery::run(db, QStringLiteral("SELECT COUNT(*) FROM sync_later")).scalar().toLongLong();
}

} // namespace SyncLater
