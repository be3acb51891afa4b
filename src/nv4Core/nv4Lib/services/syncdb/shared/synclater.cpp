#include "synclater.h"

#include <QJsonDocument>
#include <QSqlRecord>
#include <QVariantList>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/asyncsqlquery.h"

namespace SyncLater {

namespace {

QString laterStore()
{
    return QString::fromLatin1(tableName);
}

} // namespace

QHash<QString, QJsonObject> rowsOf(const QSqlDatabase &db, const QString &table, const QStringList &keys)
{
    QHash<QString, QJsonObject> rows;
    if (keys.isEmpty() || !SyncAside::storeExists(db, laterStore()))
        return rows;
    SyncAside::inGroups(keys, [&](const QString &marks, const QVariantList &values) {
        const SqlResult found = AsyncSQLQuery::run(
            db, QStringLiteral("SELECT uuid, body FROM sync_later WHERE table_name = ? AND uuid IN (%1)").arg(marks),
            QVariantList{table} + values);
        for (const QSqlRecord &record : found)
            rows.insert(record.value(0).toString(), QJsonDocument::fromJson(record.value(1).toByteArray()).object());
    });
    return rows;
}

void keepAll(const QSqlDatabase &db, const QList<Row> &rows)
{
    bool created = false;
    for (const Row &kept : rows) {
        const QByteArray body = QJsonDocument(kept.row).toJson(QJsonDocument::Compact);
        if (body.size() > maxBodyBytes) {
            NV_LOG_INPUT_WARNING("[SYNC] op=keepLater status=dropped reason=too-large table=" << kept.table.left(64)
                                                                                       << " uuid=" << kept.key.left(64)
                                                                                       << " bytes=" << body.size()
                                                                                       << " limit=" << maxBodyBytes);
            continue;
        }
        if (!created) {
            AsyncSQLQuery::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_later ("
                                                  "seq INTEGER PRIMARY KEY, "
                                                  "table_name TEXT NOT NULL, "
                                                  "uuid TEXT NOT NULL, "
                                                  "body TEXT NOT NULL, "
                                                  "updated_at INTEGER NOT NULL, "
                                                  "sender TEXT, "
                                                  "UNIQUE (table_name, uuid))"));
            created = true;
        }
        // A copy kept again takes the newest place.
        AsyncSQLQuery::run(db,
                           QStringLiteral("INSERT OR REPLACE INTO sync_later (table_name, uuid, body, updated_at, sender) "
                                          "VALUES (?,?,?,?,?)"),
                           {kept.table, kept.key, QString::fromUtf8(body), kept.time, kept.from});
    }
}

QList<Row> dueRows(const QSqlDatabase &db, qint64 upTo, qsizetype limit)
{
    QList<Row> rows;
    if (!SyncAside::storeExists(db, laterStore()))
        return rows;
    const SqlResult found = AsyncSQLQuery::run(
        db,
        QStringLiteral("SELECT seq, table_name, uuid, body, updated_at, sender FROM sync_later WHERE updated_at <= ? "
                       "ORDER BY updated_at, seq LIMIT ?"),
        {upTo, qint64(limit)});
    for (const QSqlRecord &record : found) {
        Row row;
        row.seq = record.value(0).toLongLong();
        row.table = record.value(1).toString();
        row.key = record.value(2).toString();
        row.row = QJsonDocument::fromJson(record.value(3).toByteArray()).object();
        row.time = record.value(4).toLongLong();
        row.from = record.value(5).toString();
        rows << row;
    }
    return rows;
}

void removeAll(const QSqlDatabase &db, const QList<qint64> &seqs)
{
    for (qint64 seq : seqs)
        AsyncSQLQuery::run(db, QStringLiteral("DELETE FROM sync_later WHERE seq = ?"), {seq});
}

std::optional<qint64> earliest(const QSqlDatabase &db)
{
    if (!SyncAside::storeExists(db, laterStore()))
        return std::nullopt;
    const QVariant first = AsyncSQLQuery::run(db, QStringLiteral("SELECT MIN(updated_at) FROM sync_later")).scalar();
    if (first.isNull())
        return std::nullopt;
    return first.toLongLong();
}

void trim(const QSqlDatabase &db)
{
    SyncAside::trimStore(db, laterStore(), maxRows, "keepLater");
}

qsizetype count(const QSqlDatabase &db)
{
    if (!SyncAside::storeExists(db, laterStore()))
        return 0;
    return AsyncSQLQuery::run(db, QStringLiteral("SELECT COUNT(*) FROM sync_later")).scalar().toLongLong();
}

} // namespace SyncLater
