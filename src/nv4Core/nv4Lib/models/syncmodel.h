#pragma once

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>

#include "appcore/envvariable.h"
#include "entities/baseentity.h"
#include "entities/sync.h"
#include "entities/user.h"
#include "models/entitymodel.h"
#include "models/modelswap.h"

// The outbox: the one front of the tables `sync` (changes for the server and
// the peer terminals) and `http_sync` (queued server requests).
//
// It queues changes (one outbox row per changed record), hands unsent rows
// to the senders and takes their sent marks, keeps the number of unsent rows
// (rowCount(); data() has nothing to show), announces newly queued rows with
// inserted(), and purges sent rows. It holds no rows in memory.
//
// The count is loaded by update() and then follows every write of the
// model: queued rows raise it, rows that a sent mark really moves from
// unsent to sent lower it, a removal of unsent rows lowers it by the rows
// removed, and it never goes below 0. Each change is one model reset, shown
// on the model's thread (rowCount() on other threads reads the latest count
// at once).
//
// A write that runs inside a transaction open on the calling thread (a flow
// on the pool, a register's journal, a device row, the back-sync queue) is
// not stored until that transaction commits: its count change and its
// announcement wait for it (SqlTransaction::afterCommit) and follow only
// once COMMIT has returned success. A transaction that rolls back, or whose
// COMMIT fails (a full disk), changes the count by nothing and announces
// nothing, so the count keeps agreeing with the tables and no sender ever
// hands on a row that was not stored.
//
// Read-only (support) mode, set by setReadOnly(true): every operation
// returns a finished future at once and nothing is read, written, counted,
// announced or logged; the readers give empty lists.
//
// Threads: called on the GUI thread the statements run on the global pool
// and the futures finish later; called on any other thread they run at once
// on that thread's connection (inside its open transaction) and the futures
// are already finished when the call returns. inserted() is emitted from
// the thread that stored the rows, or, for rows queued inside a
// transaction, from the model's thread once the transaction has committed;
// receivers on other threads get it queued, after the reset that raised the
// count. Inside a transaction, rowCount() shows the count without the
// transaction's changes until it has committed.
//
// Failures: a failed queueing (insert, insertMqttSyncs, insertHttpSyncs,
// the device insert and the typed insert) is logged as
//   [MODEL][SYNC] op=save status=error msg="..." desc="..."
// and then fails the returned future with the same exception, so that the
// flow that made the change rolls back; the count is unchanged and nothing
// is announced. So does a failed withdrawal of a document's REST requests
// (removeHttpEntity, logged as op=remove). A failed sent mark (op=sync),
// recount (op=load) or purge (op=remove) is logged and its future finishes
// normally. The readers pass
// their failure on without logging.
class SyncModel : public EntityModel
{
    Q_OBJECT
public:
    // `user` is the session's current-user variable (not owned, may be
    // null: rows then carry updated_by 0).
    explicit SyncModel(const EnvVariable<User> *user = nullptr, QObject *parent = nullptr);
    ~SyncModel() override;

    // The number of unsent rows of both tables.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Always an invalid variant: the model is a counter.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Switches read-only (support) mode; applies to every call made after.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    // Queues ready rows into `sync` as they are (rows received from other
    // terminals and handed on for upload). Not announced.
    VoidFuture insert(const QList<Sync> &rows);
    // The same.
    VoidFuture insertMqttSyncs(const QList<Sync> &rows);
    // Queues server requests into `http_sync`. Not announced.
    VoidFuture insertHttpSyncs(const QList<Sync> &rows);

    // Marks rows of `sync` / `http_sync` sent by their row uuids.
    VoidFuture synced(const QList<QString> &uuids);
    VoidFuture httpSynced(const QList<QString> &uuids);

    // Queues a device row (register or printer) with the record's full JSON
    // as its body; announced unless `silent` is true.
    VoidFuture insert(SyncEntity *entity, bool silent);

    // Queues changed records, one row each, in list order: body =
    // changedToJson(), entity_uuid = the record's uuid (its own uuid
    // property where it declares one), name = its table, a fresh row uuid,
    // the current time and the current user's id. One statement, one reset
    // and one announcement per call, also for an empty list.
    template<typename T>
    VoidFuture insert(const T &value)
    {
        return insert(QList<T>{value});
    }
    template<typename T>
    VoidFuture insert(const QList<T> &values)
    {
        if (isReadOnly())
            return finishedFuture();
        QList<Sync> rows;
        rows.reserve(values.size());
        for (const T &value : values)
            rows.append(makeRow(value.uuid, value.tableName(), value.changedToJson()));
        return queue(rows, Table::Sync, true);
    }

    // Up to `limit` unsent rows, oldest first (a negative limit: all).
    QFuture<QList<Sync>> unsyncEnities(int limit);
    QFuture<QList<Sync>> unsyncHttpEntities(int limit);
    // Up to `limit` unsent rows of `sync` whose id is above `afterId`, oldest
    // first: a sender pages through the outbox with the last id it read.
    QFuture<QList<Sync>> unsyncEntitiesAfter(quint64 afterId, int limit);
    // The newest `limit` unsent rows of `sync`, oldest first, with the
    // rests of their records as unsyncEntitiesAfter() reads them.
    QFuture<QList<Sync>> newestUnsent(int limit);
    // Up to `limit` unsent rows of `sync` of the records of `rows` (the same
    // name and entity_uuid) older than the newest of `rows` and not among
    // them, oldest first. `rows` are found by their row uuids (a row just
    // queued is announced with id 0); at most a batch of a sender's
    // (some hundreds of rows).
    QFuture<QList<Sync>> unsentOfEntities(const QList<Sync> &rows, int limit);

    // A new outbox row for a change, with a fresh row uuid, the current
    // time and the current user's id; not stored.
    Sync makeRow(const QString &entityUuid, const QString &name, const QJsonObject &body) const;

    // How many sent rows of `sync` the purge keeps (the newest).
    static constexpr int keptSentRows = 5000;

Q_SIGNALS:
    // The rows just queued by insert<T> or the device insert, as stored
    // (id 0, not sent).
    void inserted(QList<Sync> sync);

public Q_SLOTS:
    // Recounts the unsent rows of both tables (the argument is not used).
    VoidFuture update(QString uuid) override;
    VoidFuture update() { return update(QString()); }
    // Deletes sent `sync` rows beyond the newest keptSentRows and every
    // sent `http_sync` row (the day count is not used). Unsent rows stay.
    VoidFuture removeOldEntity(int day) override;
    VoidFuture removeOldEntity() { return removeOldEntity(0); }
    // Deletes every `http_sync` row of the entity, sent or not.
    VoidFuture removeHttpEntity(QString entityUuid);

public:
    // What continuations reach of the model: cleared when it is destroyed.
    struct Link;

private:
    enum class Table { Sync, HttpSync };

    VoidFuture queue(const QList<Sync> &rows, Table table, bool announce);
    VoidFuture markSent(const QList<QString> &uuids, Table table);
    QFuture<QList<Sync>> unsent(Table table, int limit);
    static VoidFuture finishedFuture();

    const EnvVariable<User> *m_user;
    std::atomic<bool> m_readOnly{false};
    ModelSwap<int> m_count;
    std::shared_ptr<Link> m_link;
};
