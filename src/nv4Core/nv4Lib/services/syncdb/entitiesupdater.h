#pragma once

#include <QFuture>
#include <QHash>
#include <QQueue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

#include "services/syncdb/shared/syncaside.h"

#include <optional>

class AppEnv;
class LogicService;

// Applies a change set received from another terminal of the point (table
// name -> array of rows) to the local database: rows of one uuid are merged
// first (by their times, not by their place in the set), each is compared
// with the stored row (the newer or equal updated_at wins) and every table is
// written with one multi-row insert; the views are told which table changed.
// A row of a record not stored here that lacks a value the table requires
// (a change that carries only its changed fields) is set aside in the
// database (SyncAside, shared with the server's download) with a warning
// naming its table and uuid, and the other rows are applied; once the record
// itself arrives (a later set, a catch-up, the server) the kept change is
// merged into it by time. At most maxAsideRows are kept, the oldest go.
// Should the multi-row insert fail all the same, the rows are written one by
// one and those that fail are set aside the same way. It keeps the session's general and personal
// shift in step, raises the kitchen's new-item flag when a dish arrives newly
// put to work, and finally hands the set back unchanged with needBackSync().
//
// Threads: update() queues the set and returns at once; the sets are applied
// one after the other, in the order they were queued, on a thread of the
// global pool, so that an older set never overwrites a newer one. A set that
// fails does not hold back the ones behind it. The appliers themselves run
// on the calling thread (the tests call them directly on a worker).
class EntitiesUpdater : public QObject
{
    Q_OBJECT
public:
    EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    // Waits for the set being applied; sets still queued are dropped
    // (their futures are cancelled).
    ~EntitiesUpdater() override;

    // How far a received row's updated_at may lie ahead of this terminal's
    // clock; a row further ahead would freeze its record against every
    // later change.
    static constexpr qint64 maxFutureSeconds = 600;
    // Rows kept aside at most (the store is shared with the server's download).
    static constexpr qsizetype maxAsideRows = SyncAside::maxRows;

    // Queues a copy of the change set; the future finishes when it has been
    // applied (it never holds an error: the appliers log their failures).
    // Rows whose updated_at lies more than maxFutureSeconds ahead of the
    // terminal's clock (AppEnv::clock) are taken out first (one warning for
    // the set, and futureRowsRefused): they are neither applied nor handed
    // on. `accepted`, when given, receives the set that is applied and
    // handed on; `trimmed`, when given, is set to whether it differs from
    // the received set (something was taken out), so that a caller may hand
    // on the bytes it received when nothing was. `from` names the terminal
    // that sent the set (its link id), for the refusal's report.
    QFuture<void> update(const QJsonObject &changes, QJsonObject *accepted = nullptr, bool *trimmed = nullptr,
                         const QString &from = QString());

    // The change set without its rows dated more than maxFutureSeconds
    // after `now` (Unix seconds); the tables that lost rows go to `refused`.
    // A table left without rows stays as an empty array.
    static QJsonObject withoutFutureRows(const QJsonObject &changes, qint64 now, QStringList *refused);

    // One row per uuid (a missing or non-text uuid counts as the empty one),
    // the copies merged by mergeCopies(). Order not defined.
    QJsonArray getMergedChanges(const QJsonArray &rows) const;
    // Copies of one record merged whatever their order: the newer copy's keys
    // win (newer updated_at; of one time, the copy whose compact JSON text
    // sorts last, as a stored row of that time is kept), and a key only an
    // older copy has stays.
    static QJsonObject mergeCopies(QList<QJsonObject> copies);
    // The stored object's keys, each taking the incoming value where the
    // incoming object has the key; incoming-only keys are left out.
    QJsonObject getMergedJsons(const QJsonObject &incoming, const QJsonObject &stored) const;

    // The appliers of one table's rows; each logs its own failure and never
    // throws. Called on a worker thread (lookups and writes run there).
    void updateClient(const QJsonArray &rows);
    void updateKeg(const QJsonArray &rows);
    void updateKegAction(const QJsonArray &rows);
    void updateOrder(const QJsonArray &rows);
    void updateReceipt(const QJsonArray &rows);
    void updateReceiptItem(const QJsonArray &rows);
    void updateReceiptItemRecipeChange(const QJsonArray &rows);
    void updateReceiptItemStatusAt(const QJsonArray &rows);
    void updateReceiptPayment(const QJsonArray &rows);
    void updateShift(const QJsonArray &rows);
    void updateShiftTransactions(const QJsonArray &rows);

    // How many received rows wait in the store for their records.
    qsizetype asideCount() const;

Q_SIGNALS:
    // After every change set, with the set exactly as received.
    void needBackSync(QJsonObject changes);
    // Rows of the set from terminal `from` were refused for being dated too
    // far ahead: `rowTime` is the latest updated_at among them, `now` this
    // terminal's clock (Unix seconds). Emitted by update(), on its thread.
    void futureRowsRefused(QString from, qint64 rowTime, qint64 now);
    // The session's general shift was not open before the "shift" rows and is now.
    void generalShiftOpen();
    // It was open before the "shift" rows and is not now (spelled so).
    void generealShiftClose();
    // After the "shift" and after the "order" rows: "shift" or "order".
    void updateEnvEntity(QString table);

private:
    struct Pending
    {
        QJsonObject changes;
        QSharedPointer<QPromise<void>> promise;
    };

    void keepAside(const QString &table, const QString &uuid, const QJsonObject &row, const QString &reason);
    std::optional<QJsonObject> takeAside(const QString &table, const QString &uuid);

    // Applies one change set (on a worker thread).
    void apply(const QJsonObject &changes);
    // Takes the queued sets one by one until none is left.
    void drain();

    // Writes the batch; when that fails, row by row, setting aside (with the
    // received row) each that cannot be written.
    template<typename T>
    void writeOrSetAside(const QList<T> &batch, const QHash<QString, QJsonObject> &received, const char *op);
    template<typename T, typename Lookup, typename Observe>
    void applyStandard(const QJsonArray &rows, const char *op, Lookup lookup, Observe observe);
    template<typename T, typename Lookup>
    void applyStandard(const QJsonArray &rows, const char *op, Lookup lookup);

    AppEnv *m_env;
    LogicService *m_logic;

    QMutex m_queueLock;
    QList<Pending> m_queue;
    bool m_draining = false;
    bool m_closing = false;
    QFuture<void> m_drainer;
};
