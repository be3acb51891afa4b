#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class SyncModel;

// Received rows queued in this terminal's outbox (the table "sync") for its
// own upload: what the back-sync queue writes (BackSyncDBService) and what
// the received-change applier writes in the commit that takes kept rows
// out of their store (EntitiesUpdater), so that both queue a row the same
// way.
//
// Only rows of the uploaded tables are queued, the tables in upload order,
// each in its set's order. A row identical to one in the outbox for its
// record (its body with its updated_by, waiting or already uploaded) is not
// queued again, nor uploaded twice.
namespace OutboxQueueing {

// One row to queue: its table and the row.
using Row = QPair<QString, QJsonObject>;

// The tables whose rows are uploaded, in upload order.
const QStringList &tables();
// Whether the set holds a row of those tables.
bool hasRows(const QJsonObject &set);
// The set's rows of those tables, in queueing order.
QList<Row> rowsOf(const QJsonObject &set);

// Queues rows [from, to) in the outbox through `model`, on the calling
// thread's connection, inside the transaction the caller has open there (a
// worker thread: the count and announcement follow its commit). Throws
// DBException on failure; in support mode (the model read-only) nothing is
// queued.
void queue(SyncModel &model, const QList<Row> &rows, qsizetype from, qsizetype to);

// A JSON number that is a whole number in the given range, else `fallback`.
qint64 integral(const QJsonValue &value, qint64 min, qint64 max, qint64 fallback = 0);

} // namespace OutboxQueueing
