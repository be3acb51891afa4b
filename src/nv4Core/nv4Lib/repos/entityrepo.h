#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The one write path of records that carry their own row form (records on
// SyncEntity, SyncEntityV2 and SyncEntityV3): an INSERT of every column,
// which the tables' replace rules turn into an upsert (a stored row with the
// same key is replaced whole). Every value is bound.
//
// Called on the GUI thread the work runs on the global thread pool and the
// future finishes later; called on any other thread it runs at once on that
// thread's connection, inside any transaction open there, and the returned
// future is already finished (a failure waiting in it as DBException).
class EntityRepo
{
public:
    EntityRepo() = default;

    // Bound values per statement: a long list is written in chunks of rows
    // that stay below this, all inside one transaction (or savepoint).
    static constexpr int maxBoundValuesPerStatement = 999;

    // Writes one record.
    template<typename T>
    static QFuture<void> insert(const T &record)
    {
        return insertRows(record.tableName(), record.columns(), {record.rowValues()});
    }

    // Writes a list of records of one type, whole or not at all; two records
    // with one key leave the later one stored. An empty list does nothing.
    template<typename T>
    static QFuture<void> insert(const QList<T> &records)
    {
        if (records.isEmpty())
            return insertRows({}, {}, {});
        QList<QVariantList> rows;
        rows.reserve(records.size());
        for (const T &record : records)
            rows.append(record.rowValues());
        return insertRows(records.first().tableName(), records.first().columns(), rows);
    }

    // Deletes the order with the given uuid outright, with its receipts,
    // their items and the items' modifiers, all or nothing. Inside a
    // transaction open on the calling worker thread it joins that
    // transaction; otherwise it opens its own.
    static QFuture<void> deleteOrderWithContent(const QString &orderUuid);

    // Inserts rows of bound values into a table. A column named twice keeps
    // the value given at its first occurrence. The statements are complete
    // when the call returns.
    static QFuture<void> insertRows(const QString &table, const QStringList &columns,
                                    const QList<QVariantList> &rows);
};
