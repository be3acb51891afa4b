/*
 * Keeps rows aside in the table sync_aside, one copy per table name and key, until they are taken
 * back or pushed out by newer ones. The table is created when the first row is written, so readers
 * and removers first check that it exists and treat its absence as an empty store. Taking a row is
 * a read followed by a delete with no transaction opened here, so a caller that needs both or
 * neither must have one open. The existence check, trimming and key grouping also serve other
 * tables, and the last functions classify SQLite errors and derive a row's key.
 */
#include "syncaside.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/asyncsqlquery.h"

namespace SyncAside {

namespace {

bool exists(const QSqlDatabase &db)
{
    return storeExists(db, QString::fromLatin1(tableName));
}

void create(const QSqlDatabase &db)
{
    // seq is SQLite's rowid, so an insert that gives no value gets one above the highest present;
    // trimming relies on this for age. The UNIQUE pair is what makes INSERT OR REPLACE find the
    // older copy of a row.
    AsyncSQLQuery::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_aside ("
                                          "seq INTEGER PRIMARY KEY, "
                                          "table_name TEXT NOT NULL, "
                                          "uuid TEXT NOT NULL, "
                                          "body TEXT NOT NULL, "
                                          "reason TEXT, "
                                          "kept_at INTEGER, "
                                          "UNIQUE (table_name, uuid))"));
}

QJsonObject bodyOf(const QVariant &value)
{
    // Text that does not parse as a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(value.toByteArray()).object();
}

} // namespace

QHash<QString, QJsonObject> rowsOf(const QSqlDatabase &db, const QString &table)
{
    // Reads without removing; take() and takeAll() are the ones that empty the store.
    QHash<QString, QJsonObject> rows;
    if (!exists(db))
        return rows;
    const SqlResult result =
        AsyncSQLQuery::run(db, QStringLiteral("SELECT uuid, body FROM sync_aside WHERE table_name = ?"), {table});
    for (const QSqlRecord &record : result)
        rows.insert(record.value(0).toString(), bodyOf(record.value(1)));
    return rows;
}

std::optional<QJsonObject> take(const QSqlDatabase &db, const QString &table, const QString &key)
{
    if (!exists(db))
        return std::nullopt;
    const SqlResult found = AsyncSQLQuery::run(
        db, QStringLiteral("SELECT body FROM sync_aside WHERE table_name = ? AND uuid = ?"), {table, key});
    // No value means that nothing was kept under the key, which differs from a kept row with an
    // empty body.
    if (found.isEmpty())
        return std::nullopt;
    remove(db, table, key);
    return bodyOf(found.at(0).value(0));
}

QHash<QString, QJsonObject> takeAll(const QSqlDatabase &db, const QString &table, const QStringList &keys)
{
    QHash<QString, QJsonObject> rows;
    if (keys.isEmpty() || !exists(db))
        return rows;
    inGroups(keys, [&](const QString &marks, const QVariantList &values) {
        // The table name comes first because its mark stands before the IN list. The same values
        // serve the SELECT and the DELETE, so both address the same rows.
        const QVariantList bound = QVariantList{table} + values;
        const SqlResult found = AsyncSQLQuery::run(
            db, QStringLiteral("SELECT uuid, body FROM sync_aside WHERE table_name = ? AND uuid IN (%1)").arg(marks),
            bound);
        if (found.isEmpty())
            return;
        for (const QSqlRecord &record : found)
            rows.insert(record.value(0).toString(), bodyOf(record.value(1)));
        AsyncSQLQuery::run(db, QStringLiteral("DELETE FROM sync_aside WHERE table_name = ? AND uuid IN (%1)").arg(marks),
                           bound);
    });
    return rows;
}

void inGroups(const QStringList &keys, const std::function<void(const QString &marks, const QVariantList &values)> &run)
{
    // Small enough for SQLite's bound-variable limit and for a set's
    // transaction, large enough for few statements.
    constexpr qsizetype group = 50;
    // Each group has the same number of marks, so a caller's SQL text is the same for every group.
    static const QString marks = QStringList(group, QStringLiteral("?")).join(QLatin1Char(','));
    for (qsizetype start = 0; start < keys.size(); start += group) {
        QVariantList values;
        values.reserve(group);
        for (qsizetype i = start; i < std::min(keys.size(), start + group); ++i)
            values << keys.at(i);
        // The last group is filled up with its own first key. 120 keys run as 50, 50 and 20 plus
        // 30 repeats of the 101st. Inside IN (...) a repeat matches nothing more, but a caller
        // that runs other SQL over the values must expect it. With no keys, `run` is not called.
        while (values.size() < group)
            values << values.first();
        run(marks, values);
    }
}

void keep(const QSqlDatabase &db, const QString &table, const QString &key, const QJsonObject &row,
          const QString &reason)
{
    keepAll(db, table, {Kept{key, row, reason}});
}

void keepAll(const QSqlDatabase &db, const QString &table, const QList<Kept> &rows)
{
    QVariantList values;
    int count = 0;
    // Writes the collected rows as one statement and resets the batch. `values` must hold exactly
    // five entries for each counted row, or the marks and the bound values no longer match.
    const auto write = [&] {
        if (count == 0)
            return;
        const QString tuples = QStringList(count, QStringLiteral("(?,?,?,?,?)")).join(QLatin1Char(','));
        // A copy kept again replaces the older one and takes the newest place.
        AsyncSQLQuery::run(db,
                           QStringLiteral("INSERT OR REPLACE INTO sync_aside (table_name, uuid, body, reason, kept_at) "
                                          "VALUES %1")
                               .arg(tuples),
                           values);
        values.clear();
        count = 0;
    };
    bool created = false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Kept &kept : rows) {
        const QByteArray body = QJsonDocument(kept.row).toJson(QJsonDocument::Compact);
        // Only this row is dropped; the rows after it are still kept.
        if (body.size() > maxBodyBytes) {
            NV_LOG_INPUT_WARNING("[SYNC] op=setAside status=dropped reason=too-large table="
                                 << table << " uuid=" << RepeatedLog::nameOf(kept.key) << " bytes=" << body.size()
                                 << " limit=" << maxBodyBytes);
            continue;
        }
        // Created only once a row has passed the size check, so a call that keeps nothing leaves
        // the database without the table.
        if (!created) {
            create(db);
            created = true;
        }
        // In the order of the INSERT's column list. The reason is cut to 1000 characters.
        values << table << kept.key << QString::fromUtf8(body) << kept.reason.left(1000) << now;
        // 5 values a row, within SQLite's bound-variable limit.
        if (++count == 100)
            write();
    }
    // Writes the last, partly filled batch: 250 rows go as 100, 100 and 50. Does nothing when the
    // count is 0.
    write();
}

void trim(const QSqlDatabase &db)
{
    trimStore(db, QString::fromLatin1(tableName), maxRows, "setAside");
}

bool storeExists(const QSqlDatabase &db, const QString &store)
{
    return !AsyncSQLQuery::run(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                               {store})
                .isEmpty();
}

// Brings a store down to `limit` rows by dropping those with the lowest seq. The store needs the
// columns seq, table_name and uuid, and its name must be a plain identifier, as it goes into the
// SQL text: a table name cannot be bound.
void trimStore(const QSqlDatabase &db, const QString &store, qsizetype limit, const char *op)
{
    if (!storeExists(db, store))
        return;
    const qsizetype kept = AsyncSQLQuery::run(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(store)).scalar().toLongLong();
    if (kept <= limit)
        return;
    // Selects exactly the surplus. With 1003 rows and a limit of 1000 it returns the three oldest,
    // say seq 4, 5 and 9.
    const SqlResult oldest =
        AsyncSQLQuery::run(db, QStringLiteral("SELECT seq, table_name, uuid FROM %1 ORDER BY seq LIMIT ?").arg(store),
                           {qint64(kept - limit)});
    // The first rows dropped are named, the rest counted in one record: a
    // set of a million unknown rows must not write a million warnings.
    qint64 last = 0;
    qsizetype dropped = 0;
    for (const QSqlRecord &record : oldest) {
        // Ends as the highest seq of the surplus, since the records come in ascending order; in
        // the example above, 9.
        last = record.value(0).toLongLong();
        if (++dropped <= namedDrops)
            NV_LOG_INPUT_WARNING("[SYNC] op=" << op << " status=dropped reason=too-many-rows table="
                                              << RepeatedLog::nameOf(record.value(1).toString()) << " uuid="
                                              << RepeatedLog::nameOf(record.value(2).toString()) << " limit=" << limit);
    }
    if (dropped > namedDrops)
        NV_LOG_INPUT_WARNING("[SYNC] op=" << op << " status=dropped reason=too-many-rows rows=" << dropped - namedDrops
                                    << " more limit=" << limit);
    // One range delete is enough, because every row at or below `last` was in the surplus. Gaps in
    // seq do not matter.
    AsyncSQLQuery::run(db, QStringLiteral("DELETE FROM %1 WHERE seq <= ?").arg(store), {last});
}

void remove(const QSqlDatabase &db, const QString &table, const QString &key)
{
    if (!exists(db))
        return;
    AsyncSQLQuery::run(db, QStringLiteral("DELETE FROM sync_aside WHERE table_name = ? AND uuid = ?"), {table, key});
}

qsizetype count(const QSqlDatabase &db)
{
    if (!exists(db))
        return 0;
    return AsyncSQLQuery::run(db, QStringLiteral("SELECT COUNT(*) FROM sync_aside")).scalar().toLongLong();
}

bool isRowFault(const QSqlError &error)
{
    bool ok = false;
    // The low byte is the primary result code, so extended codes are covered too: 2067 (a UNIQUE
    // violation) & 0xff = 19. Text that is not a number clears `ok` and gives false.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    // SQLITE_TOOBIG, SQLITE_CONSTRAINT, SQLITE_MISMATCH, SQLITE_RANGE.
    return ok && (code == 18 || code == 19 || code == 20 || code == 25);
}

bool isDatabaseFault(const QSqlError &error)
{
    bool ok = false;
    // Reduced to the primary code as in isRowFault(): 778 (a failed write) & 0xff = 10. The two
    // lists share no code, and an error in neither, such as the general code 1, makes both
    // functions return false.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    // SQLITE_BUSY, SQLITE_LOCKED, SQLITE_NOMEM, SQLITE_READONLY,
    // SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_PROTOCOL.
    return ok && (code == 5 || code == 6 || code == 7 || code == 8 || code == 10 || code == 13 || code == 14
                  || code == 15);
}

QString keyOf(const QJsonObject &row, bool byId)
{
    const QJsonValue value = row.value(byId ? QLatin1String("id") : QLatin1String("uuid"));
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The finite test is needed because an infinity equals its own trunc(). 42 becomes "42",
        // while 4.5 falls through to the empty key.
        if (std::isfinite(d) && std::trunc(d) == d)
            return QString::number(value.toInteger(qint64(d)));
    }
    // An empty string means that the row has no usable key: the field is missing, or is neither
    // text nor a whole number.
    return {};
}

} // namespace SyncAside
