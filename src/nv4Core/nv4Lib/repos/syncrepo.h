#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "entities/sync.h"

class Receipt;
class ReceiptFiscal;
class ReceiptItem;
class Shift;

// The SQL of the outbox tables: `sync` (changes for the server and the peer
// terminals) and `http_sync` (queued requests of the server's REST
// interface). Static operations only; every value is bound.
//
// Where the statements run is the executor's rule: called on the GUI thread
// they run on the global thread pool and the future finishes later; called
// on any other thread they run at once on that thread's connection, inside
// any transaction open there, and the returned future is already finished.
// A failed statement ends the future with its DBException; nothing is
// logged here.
class SyncRepo : public QObject
{
    Q_OBJECT
public:
    explicit SyncRepo(QObject *parent = nullptr);

    // The columns an insert writes, in order (`id` is left to the database).
    static const QStringList &insertColumns();

    // Adds the rows to `sync` as they are (their own uuid, entity_uuid, name,
    // body, is_sync, updated_by and updated_at), in list order, all of them
    // or none. An empty list runs nothing.
    static QFuture<void> insert(QList<Sync> rows);
    // The same into `http_sync`.
    static QFuture<void> insertHttpSync(const QList<Sync> &rows);

    // Marks the unsent rows of `sync` with these uuids as sent. Rows already
    // sent and uuids that match nothing are passed over. The result is the
    // number of rows that went from unsent to sent.
    static QFuture<int> synced(const QList<QString> &uuids);
    // The same in `http_sync`.
    static QFuture<int> httpSynced(const QList<QString> &uuids);

    // Deletes the unsent `sync` rows of an order that is being removed for
    // good: the rows named "receipt", "order", "receipt_item" and
    // "receipt_item_recipe_change" whose entity_uuid is one of the given
    // uuids (the order, its receipts, items and item modifiers, collected
    // before their rows are deleted). Sent rows, rows of other records and
    // `http_sync` stay. The result is the number of rows deleted. The outbox
    // model's count does not see this removal: callers recount it with
    // SyncModel::update() once their transaction has committed.
    static QFuture<int> deleteOrderWithContentSyncs(const QList<QString> &entityUuids);

    // Queue the full JSON form (toJson) of records in `sync`, one row per
    // record, each with a fresh row uuid, updated_by 0 and the current time.
    // The single-record form stores the body indented, the list forms
    // compact. The records are read before the call returns.
    static QFuture<void> insertReceipt(const Receipt *receipt);
    static QFuture<void> insertReceiptFiscal(const ReceiptFiscal *receiptFiscal);
    static QFuture<void> insertReceipt(const QList<Receipt *> &receipts);
    static QFuture<void> insertShift(const QList<Shift *> &shifts);
    static QFuture<void> insertReceiptItem(const QList<ReceiptItem *> &items);
};
