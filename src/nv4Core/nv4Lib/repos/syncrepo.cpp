/*
 * Builds the statements that fill and drain the two outbox tables. Ready-made Sync rows and whole
 * records both end up as plain value lists in the order of insertColumns(), which
 * EntityRepo::insertRows() writes. Marking as sent and deleting go through changedRows(), which
 * turns the executor's result into a row count. Both tables take the same row layout, so the
 * shared helpers receive the table name as a parameter.
 */
#include "syncrepo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QUuid>

#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"
#include "repos/entityrepo.h"
#include "shared/asyncsqlquery.h"

namespace {

const QString kSync = QStringLiteral("sync");
const QString kHttpSync = QStringLiteral("http_sync");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The values carry no column names, so their order must match insertColumns() place by place. A
// column added or moved there has to change here and in insertBodies() as well.
QVariantList rowValues(const Sync &row)
{
    return QVariantList{row.uuid,
                        row.entity_uuid,
                        row.name,
                        compact(row.body),
                        row.is_sync ? 1 : 0,
                        row.updated_by,
                        row.updated_at};
}

QFuture<void> insertInto(const QString &table, const QList<Sync> &rows)
{
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const Sync &row : rows)
        values.append(rowValues(row));
    return EntityRepo::insertRows(table, SyncRepo::insertColumns(), values);
}

// The list as one bound JSON array, read back by json_each(): one value
// whatever the length of the list.
QString jsonList(const QList<QString> &values)
{
    // Two uuids a and b become the text ["a","b"], which json_each() turns back into two rows. The
    // JSON writer escapes quotes, so the content of a value cannot end its string early.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(QStringList(values))).toJson(QJsonDocument::Compact));
}

// Gives calls with nothing to run a future the caller can chain on like that of a real statement.
// The future shares its state with the promise, so the result outlives the local promise.
QFuture<int> finishedCount(int value)
{
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    promise.addResult(value);
    promise.finish();
    return future;
}

QFuture<int> changedRows(const QString &sql, const QVariantList &values)
{
    // A negative count, which Qt's SQL classes use for "unknown", becomes 0, so callers that add
    // up results never subtract.
    return chain(AsyncSQLQuery::exec(sql, values)).then([](const SqlResult &result) {
        return qMax(0, result.rowsAffected);
    });
}

// With three uuids of which one is already sent, two rows change and the result is 2. The table
// name is put into the text because SQL cannot bind it; it must come from the constants above. The
// unary plus turns is_sync into an expression, which keeps SQLite from using an index on that
// column.
QFuture<int> markSent(const QString &table, const QList<QString> &uuids)
{
    if (uuids.isEmpty())
        return finishedCount(0);
    // Only unsent rows change, so the number of changed rows is the number
    // of rows that left the queue. The rows are found by their uuid: the
    // index on is_sync would read every row still waiting (the whole outbox
    // after the server was away) for each batch the server confirms.
    return changedRows(QStringLiteral("UPDATE %1 SET is_sync=1 WHERE uuid IN "
                                      "(SELECT value FROM json_each(?)) AND +is_sync = 0")
                           .arg(table),
                       {jsonList(uuids)});
}

// The two values that differ between the queued rows of one call; insertBodies() supplies the
// rest.
struct RecordBody
{
    QString entityUuid;
    QString body;
};

QFuture<void> insertBodies(const QString &name, const QList<RecordBody> &records)
{
    // Read once, so all rows of one call carry the same updated_at.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<QVariantList> values;
    values.reserve(records.size());
    for (const RecordBody &r : records)
        values.append(QVariantList{QUuid::createUuid().toString(QUuid::WithoutBraces), r.entityUuid,
                                   name, r.body, 0, 0, now});
    return EntityRepo::insertRows(kSync, SyncRepo::insertColumns(), values);
}

template<typename T>
QFuture<void> insertRecords(const QString &name, const QList<T *> &records)
{
    QList<RecordBody> bodies;
    bodies.reserve(records.size());
    // Null pointers are skipped: three entries with one null give two rows. Each record is turned
    // into text here, so the queued values hold no pointer to it.
    for (const T *record : records) {
        if (record)
            bodies.append({record->uuid, compact(record->toJson())});
    }
    return insertBodies(name, bodies);
}

template<typename T>
QFuture<void> insertIndented(const QString &name, const T *record)
{
    // A null record leaves the list empty, so no row is queued.
    QList<RecordBody> bodies;
    if (record)
        bodies.append({record->uuid, QString::fromUtf8(QJsonDocument(record->toJson()).toJson(
                                         QJsonDocument::Indented))});
    return insertBodies(name, bodies);
}

} // namespace

SyncRepo::SyncRepo(QObject *parent)
    : QObject(parent)
{
}

const QStringList &SyncRepo::insertColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList columns{
        QStringLiteral("uuid"),     QStringLiteral("entity_uuid"), QStringLiteral("name"),
        QStringLiteral("body"),     QStringLiteral("is_sync"),     QStringLiteral("updated_by"),
        QStringLiteral("updated_at"),
    };
    return columns;
}

QFuture<void> SyncRepo::insert(QList<Sync> rows)
{
    return insertInto(kSync, rows);
}

QFuture<void> SyncRepo::insertHttpSync(const QList<Sync> &rows)
{
    return insertInto(kHttpSync, rows);
}

QFuture<int> SyncRepo::synced(const QList<QString> &uuids)
{
    return markSent(kSync, uuids);
}

QFuture<int> SyncRepo::httpSynced(const QList<QString> &uuids)
{
    return markSent(kHttpSync, uuids);
}

QFuture<int> SyncRepo::deleteOrderWithContentSyncs(const QList<QString> &entityUuids)
{
    // An empty list could match no row, so the statement is spared and the caller still gets a
    // count.
    if (entityUuids.isEmpty())
        return finishedCount(0);
    return changedRows(
        // Found by their entity, not through the index on is_sync (which
        // would read every row waiting for the server).
        QStringLiteral("DELETE FROM sync WHERE name IN ('receipt', 'order', 'receipt_item', "
                       "'receipt_item_recipe_change') AND +is_sync = 0 "
                       "AND entity_uuid IN (SELECT value FROM json_each(?))"),
        {jsonList(entityUuids)});
}


QFuture<void> SyncRepo::insertReceipt(const QList<Receipt *> &receipts)
{
    return insertRecords(Receipt::staticTableName, receipts);
}

QFuture<void> SyncRepo::insertShift(const QList<Shift *> &shifts)
{
    return insertRecords(Shift::staticTableName, shifts);
}

QFuture<void> SyncRepo::insertReceiptItem(const QList<ReceiptItem *> &items)
{
    return insertRecords(ReceiptItem::staticTableName, items);
}

QFuture<void> SyncRepo::insertReceipt(const Receipt *receipt)
{
    return insertIndented(Receipt::staticTableName, receipt);
}

QFuture<void> SyncRepo::insertReceiptFiscal(const ReceiptFiscal *receiptFiscal)
{
    return insertIndented(ReceiptFiscal::staticTableName, receiptFiscal);
}
