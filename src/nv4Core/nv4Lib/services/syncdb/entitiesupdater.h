#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "services/logs/repeatedlog.h"
#include "services/syncdb/shared/schemacolumns.h"
#include "services/syncdb/shared/syncaside.h"
#include "services/syncdb/shared/synclater.h"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

class AppEnv;
class AppException;
class LogicService;

// Applies a change set received from another terminal of the point (table
// name -> array of rows) to the local database: rows of one uuid are merged
// first (by their times, not by their place in the set), each is compared
// with the stored row (the newer or equal updated_at wins) and written with
// multi-row inserts; the views are told which table changed.
// A row of a record not stored here that lacks a value the table requires
// (a change that carries only its changed fields) is set aside in the
// database (SyncAside, shared with the server's download) with a warning
// naming its table and uuid, and the other rows are applied; once the record
// itself arrives (a later set, a catch-up, the server) the kept change is
// merged into it by time. At most maxAsideRows are kept, the oldest go.
// Should the multi-row insert fail all the same, the rows are written one by
// one and those that fail are set aside the same way. It keeps the session's general and personal
// shift in step, raises the kitchen's new-item flag when a dish arrives newly
// put to work, and finally hands the set on with needBackSync().
//
// A received row dated more than maxFutureSeconds ahead of this terminal's
// clock (AppEnv::clock) is applied with its set only when it is also no
// further than that ahead of the copy this terminal holds (a change stamped
// just after a stored row, itself dated ahead, is no sign of a wrong clock).
// Otherwise it waits: rows up to maxKeptAheadSeconds ahead are kept in the
// database (SyncLater, bounded, kept across a restart) and applied, as a set
// of their own received anew, once the clock comes within maxFutureSeconds
// of them (a timer armed for the earliest, checking the clock at least every
// keptCheckMs while rows are kept; none when nothing is); a row further
// ahead is dropped. Either way the set's refusal is logged and reported
// (futureRowsRefused) once. Rows applied after their set's update()
// returned (found due against the copies held, or kept rows come due) are
// named by lateRowsApplied, with the sender's whole id. Rows found due with
// their set are named with the decision the caller took when the set
// arrived (HandOn), so that a caller that hands on `accepted` itself hands
// them on too, and go with the set's needBackSync. Kept rows come due whose
// set's decision (kept with the rows) hands them on are put in this
// terminal's outbox by the updater itself (OutboxQueueing), in the commit
// that takes them out of the store, whoever is linked then: a crash at any
// moment leaves each kept or queued, never neither nor both. When the
// outbox does not take them they stay kept, with a warning (counted by
// cause), and are tried again after a pause (firstRetryMs, doubling up to
// maxRetryMs). They are named with HandOn::None (nothing is left to hand
// on) and go with a needBackSync of their own.
// A kept row is handed on once: only by the updater that removed it from
// the store (two over one database read the same due rows), and a row
// applied at once takes with it a kept copy of its record that it covers
// (no newer, no key it lacks, or the same copy received again), so that
// the kept copy does not come due and go on a second time.
//
// Received rows keep only the columns their tables have: update() takes the
// rest out at once (SchemaColumns, read once off the GUI thread when the
// updater is made), so nothing else is stored, handed on, set aside or
// relayed.
//
// A set is written in short transactions of at most maxRowsPerTransaction
// rows, sized to take about targetTransactionMs each; between two of them
// the write lock is free, and a writer already waiting for it (a cook's
// command) goes first. A set fails only in parts that are the rows' own
// fault (set aside, as above). When the database itself fails (a full
// disk, a busy or locked database, an I/O error) the set is kept where it
// stopped, with every set behind it, and taken up again by a timer (after
// firstRetryMs, doubling up to maxRetryMs) until it is stored; its future
// and needBackSync() wait for that.
//
// Threads: update() queues the set and returns at once; the sets are applied
// one after the other, in the order they were queued, on a thread of the
// updater's own, so that an older set never overwrites a newer one. The
// queue is bounded (maxQueuedSets, maxQueuedBytes, the sets kept for a retry
// included): a set beyond it is dropped with a warning and its future
// canceled. The appliers themselves run on the calling thread (the tests
// call them directly on a worker).
class EntitiesUpdater : public QObject
{
    Q_OBJECT
public:
    EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    // Waits for the transaction being written; the sets still queued are
    // dropped (their futures are canceled).
    ~EntitiesUpdater() override;

    // How far a received row's updated_at may lie ahead of this terminal's
    // clock; a row further ahead would freeze its record against every
    // later change.
    static constexpr qint64 maxFutureSeconds = 600;
    // A row refused for its time is kept until it is due when it lies no
    // further than this ahead of the clock; a row further ahead is dropped.
    static constexpr qint64 maxKeptAheadSeconds = 86400;
    // While rows are kept, the clock is looked at least this often (a clock
    // set right makes them due at once).
    static constexpr int keptCheckMs = 10000;
    // The kept rows applied in one set at most (more due make more sets).
    static constexpr qsizetype maxDueRowsPerSet = 500;
    // Rows kept aside at most (the store is shared with the server's download).
    static constexpr qsizetype maxAsideRows = SyncAside::maxRows;
    // The apply queue's bound: sets, and their size (approximateBytes()).
    static constexpr qsizetype maxQueuedSets = 1000;
    static constexpr qsizetype maxQueuedBytes = qsizetype(128) * 1024 * 1024;
    // One write transaction of a set: at most this many rows, and as many
    // as take about this long.
    static constexpr int maxRowsPerTransaction = 500;
    static constexpr int targetTransactionMs = 25;
    // The retry of a set the database could not store.
    static constexpr int firstRetryMs = 1000;
    static constexpr int maxRetryMs = 15000;

    // How the caller hands on a set's rows, decided when the set arrives
    // and kept with its rows that wait for their time.
    enum class HandOn : int {
        None = 0, // not handed on
        AsTerminal = 1, // handed on as a terminal's set (needBackSync)
        AsDevice = 2, // handed on as a waiter device's set
    };
    Q_ENUM(HandOn)

    // Queues the change set and returns at once. Every row keeps only the
    // columns its table has (SchemaColumns::knownOnly(), without a warning),
    // and rows whose updated_at lies more than maxFutureSeconds ahead of the
    // terminal's clock (AppEnv::clock) are taken out, to be judged against
    // the copies held on the updater's thread (see above). `accepted`, when
    // given, receives what is left: the set that is applied and handed on;
    // `trimmed`, when given, is set to whether it differs from the received
    // set (something was taken out), so that a caller may hand on the bytes
    // it received when nothing was. `from` names the terminal that sent the
    // set (its whole link id; logs cut it). `handOn` is how the caller hands
    // on the set, kept with its rows that wait for their time and named
    // with them by lateRowsApplied. `relayed`, when given,
    // receives the set a terminal hands on to the others: every row
    // received, with only its table's columns, rows dated ahead included
    // (each receiver judges those against its own clock and copies, as it
    // would the sender's own copy); none when that is the set received.
    // `records` is the "records" the set came with (HeldRecords): a row of
    // a record this terminal holds no copy of takes the columns it lacks
    // from its record's entry there before it is stored; a row of a record
    // held here is applied as it is. Nothing of it is stored otherwise,
    // handed on or accepted.
    // The future finishes when the set is stored (rows that are their own
    // fault set aside or skipped with a warning; it never holds an error),
    // and is canceled when the set is dropped: the queue was full, or the
    // updater closes.
    QFuture<void> update(const QJsonObject &changes, QJsonObject *accepted = nullptr, bool *trimmed = nullptr,
                         const QString &from = QString(), std::optional<QJsonObject> *relayed = nullptr,
                         HandOn handOn = HandOn::None, const QJsonObject &records = QJsonObject());

    // The change set without its rows dated more than maxFutureSeconds
    // after `now` (Unix seconds), which go to `ahead` (by table, in their
    // order). A table left without rows stays as an empty array.
    static QJsonObject withoutFutureRows(const QJsonObject &changes, qint64 now, QJsonObject *ahead);

    // About the memory a change set holds, in bytes: what the queue's bound
    // counts (also the back-sync queue's, BackSyncDBService).
    static qsizetype approximateBytes(const QJsonObject &changes);

    // Lower bounds for the queue and shorter retries (tests).
    void setQueueBounds(qsizetype sets, qsizetype bytes);
    void setRetryInterval(int firstMs, int maxMs);
    // How often the clock is looked at while rows are kept (tests).
    void setKeptCheckInterval(int ms);
    // The sets queued now, the one being applied and those kept for a retry
    // included.
    qsizetype queuedSets() const;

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

    // The appliers of one table's rows, each writing them whole in its short
    // transactions; each logs its own failure and never throws (a failure of
    // the database is logged too: only a queued set is kept for a retry).
    // Called on a worker thread (lookups and writes run there).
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
    // How many received rows are kept until they are due.
    qsizetype keptCount() const;

Q_SIGNALS:
    // After every change set once it is stored, with the rows of it that
    // were applied: the set as accepted (update()) and the rows dated ahead
    // found due with it; or the kept rows that came due and were put in the
    // outbox by their sets' decision (none when no such row).
    void needBackSync(QJsonObject changes);
    // Rows of terminal `from` (its whole id) that its set's `accepted` did
    // not hold were applied: rows dated ahead found due against the copies
    // held, or kept rows come due (then once per sender). `handOn` is what
    // is left to the caller: the decision given with their set, or None for
    // kept rows come due (in the outbox already where their decision hands
    // them on). Emitted before needBackSync.
    void lateRowsApplied(QJsonObject changes, QString from, EntitiesUpdater::HandOn handOn);
    // Rows of the set from terminal `from` (its whole id) were refused for being
    // dated too far ahead (kept or dropped): `rowTime` is the latest
    // updated_at among them, `now` this terminal's clock (Unix seconds).
    // Emitted on the updater's thread before the set's future finishes.
    void futureRowsRefused(QString from, qint64 rowTime, qint64 now);
    // The session's general shift was not open before the "shift" rows and is now.
    void generalShiftOpen();
    // It was open before the "shift" rows and is not now (spelled so).
    void generealShiftClose();
    // After the "shift" and after the "order" rows: "shift" or "order".
    void updateEnvEntity(QString table);

private:
    // How a table's rows, or one transaction of them, ended.
    enum class Outcome {
        Done, // stored (rows at fault set aside or skipped)
        Failed, // not for a reason of the database: logged, the rest of the table skipped
        Retry, // the database failed: to be done again from `next`
    };

    // The rows of one table of a set being written.
    struct TableWork
    {
        QString table;
        // The rows as they are applied (merged per uuid for most tables).
        QJsonArray rows;
        // The rows before it are stored.
        qsizetype next = 0;
        // A transaction of them committed.
        bool stored = false;
        // Rows were set aside: the store is trimmed at the end of the set.
        bool keptAside = false;
        // The failure of the database that stopped it.
        QString fault;
        // Partial rows of records not held here, set aside: the first few
        // are named in a warning each, the others counted in one at the end.
        qsizetype partialRowsNamed = 0;
        qsizetype partialRowsCounted = 0;
        // The rows are of a received set (not kept rows come due): kept
        // copies they cover are forgotten as they are written.
        bool received = true;
        // The rests of the rows' records as their sender held them, by
        // uuid: what a row of a record not held here lacks.
        QJsonObject records;
    };

    // Rows applied that a set's `accepted` did not hold, of one sender and
    // one decision.
    struct Late
    {
        QString from;
        HandOn handOn = HandOn::None;
        QJsonObject changes;
    };

    struct Pending
    {
        QJsonObject changes;
        // The "records" the set came with (HeldRecords), by table.
        QJsonObject records;
        QSharedPointer<QPromise<void>> promise;
        qsizetype bytes = 0;
        // The tables in the order they are applied, the one being applied
        // and its work (kept across retries).
        QStringList tables;
        qsizetype table = 0;
        std::optional<TableWork> work;
        bool keptAside = false;
        // The database's failure was logged for this set.
        bool faultLogged = false;
        // Rows dated ahead taken out by update(), the sender (whole) and
        // the caller's decision.
        QJsonObject ahead;
        QString from;
        HandOn handOn = HandOn::None;
        // A set of kept rows come due (read when it is applied), as read;
        // forgotten once they are stored.
        bool due = false;
        QList<SyncLater::Row> dueRows;
        // The rows dated ahead have been judged (or the kept rows read).
        bool judged = false;
        // The rows applied that `accepted` did not hold.
        QList<Late> late;
        // Of a set of kept rows come due: those queued in the outbox in the
        // commit that took them out of the store; or none taken out, the
        // outbox having refused them (they stay kept).
        QJsonObject handed;
        bool dueHeld = false;
    };

    // The columns of the tables (read once, on a worker; waited for on the
    // GUI thread only when the first set comes before the reading ended).
    std::shared_ptr<const SchemaColumns> schema();
    // Starts reading them on the pool (the schema lock held).
    void startSchemaRead(QThreadPool *pool);

    // Applies (the rest of) one queued set; false when it stopped for a
    // failure of the database and waits for a retry.
    bool apply(Pending &pending);
    // The rows of the table as its applier takes them.
    TableWork workOf(const QString &table, const QJsonArray &rows) const;
    // Writes the table's rows from work.next on; signals as the set needs.
    Outcome applyTable(TableWork &work);
    // The same without the set's signals (the appliers called on their own).
    Outcome applyRows(TableWork &work);
    // What a failure means: Retry for one of the database (kept in
    // work.fault), else logged under the applier's name and Failed.
    static Outcome failed(TableWork &work, const char *op, const AppException &e);
    // An applier called on its own: the table written whole, failures logged.
    void applyAlone(const QString &table, const QJsonArray &rows);
    // Takes the queued sets one by one until none is left or one waits.
    void drain();
    // Starts the drain on the updater's thread (the queue lock held).
    void startDrainLocked();
    // On the updater's thread: the retry after a failure of the database.
    void scheduleRetry();
    // A failure of the set's own work: true when it is the database's, to
    // be done again (logged once a set as a warning); otherwise logged.
    bool heldForRetry(Pending &pending, const AppException &e);
    // On the worker: the set's rows dated ahead split into those applied
    // with it and those kept or dropped; false when the database failed.
    bool judgeAhead(Pending &pending);
    // On the worker: the kept rows that are due, read into the set.
    bool readDue(Pending &pending);
    // On the worker, once a set of kept rows is stored: they are forgotten,
    // and those this updater removed are named as applied late.
    bool forgetDue(Pending &pending);
    // Inside the transaction that writes the rows [from, to) of a received
    // set: the kept copies of their records that they cover are forgotten.
    void forgetCoveredKept(const QSqlDatabase &db, const TableWork &work, qsizetype from, qsizetype to);
    // On the worker: the earliest kept row read again, the timer set for it.
    void rereadKept();
    // On the updater's thread: the timer set for the earliest kept row, or
    // a set of the due rows queued.
    void armKept();

    // Before a transaction: a writer waiting for the lock goes first.
    static void letWaitingWritersFirst();
    // The rows per transaction, adapted to the time the last one took.
    void adaptChunk(qint64 elapsedMs, int rows);

    // Writes the batch (its rowValues() given, or computed); when that
    // fails, row by row, collecting (with the received row) each that cannot
    // be written into `aside`.
    // `received` holds the received row of each record, in batch order.
    template<typename T>
    void writeOrSetAside(const QList<T> &batch, const QList<QVariantList> &values, const QList<QJsonObject> &received,
                         const char *op, QList<SyncAside::Kept> *aside);
    template<typename T>
    void writeOrSetAside(const QList<T> &batch, const QList<QJsonObject> &received, const char *op,
                         QList<SyncAside::Kept> *aside);
    template<typename T, typename Observe>
    Outcome applyStandard(TableWork &work, const char *op, Observe &observe);
    template<typename T>
    Outcome applyStandard(TableWork &work, const char *op);
    Outcome applyShiftTransactions(TableWork &work);
    Outcome applyReceiptItemRecipeChanges(TableWork &work);
    Outcome applyShifts(TableWork &work);
    // Writes `work` from work.next on in short transactions: the body gets
    // the rows [from, to) of one, its connection and a list of rows to set
    // aside; afterCommit runs after each commit. Trims nothing.
    template<typename Body, typename AfterCommit>
    Outcome inTransactions(TableWork &work, const char *op, Body body, AfterCommit afterCommit);

    AppEnv *m_env;
    LogicService *m_logic;

    mutable QMutex m_schemaLock;
    std::shared_ptr<const SchemaColumns> m_schema;
    QFuture<void> m_schemaRead;

    mutable QMutex m_queueLock;
    QList<Pending> m_queue;
    qsizetype m_queuedBytes = 0;
    qsizetype m_maxSets = maxQueuedSets;
    qsizetype m_maxBytes = maxQueuedBytes;
    bool m_draining = false;
    // A set taken from the queue is being applied.
    bool m_inHand = false;
    bool m_retryArmed = false;
    bool m_closing = false;
    int m_firstRetryMs = firstRetryMs;
    int m_maxRetryMs = maxRetryMs;
    int m_retryMs = firstRetryMs;
    std::atomic<int> m_chunkRows{maxRowsPerTransaction};
    // Set when the updater closes: the set being applied stops.
    std::atomic<bool> m_stopping{false};
    QTimer m_retryTimer;
    // The earliest updated_at among the kept rows (max when none), and the
    // timer that waits for it.
    std::atomic<qint64> m_keptEarliest{std::numeric_limits<qint64>::max()};
    // Warnings of received sets refused (rows dated ahead, a full queue),
    // counted by cause whoever sent them.
    RepeatedLog m_refusedWarnings;
    QTimer m_keptTimer;
    int m_keptCheckMs = keptCheckMs;
    // A set of due rows is queued (the queue lock held).
    bool m_dueQueued = false;
    // After the outbox refused kept rows come due: no set of due rows is
    // queued before this time (steady milliseconds), and the next pause.
    std::atomic<qint64> m_dueHeldUntil{0};
    int m_dueRetryMs = firstRetryMs; // the queue lock held
    // One thread: the sets are applied in order, on a connection kept warm.
    QThreadPool m_pool;
};
