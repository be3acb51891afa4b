#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QTimer>

#include <atomic>

#include "entities/sync.h"
#include "services/logs/repeatedlog.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/shared/tablesupdater.h"

class AppEnv;
class AppException;
class NVAPI;

// Keeps the terminal's database and the back-office server in step. Each
// cycle runs two passes on the global thread pool: the server pass uploads
// a batch of unsent outbox rows, applies the changed tables of the reply,
// stores the server's timestamp as the watermark, checks the clock and only
// then marks the uploaded rows sent; the REST pass sends the queued REST
// requests (table http_sync), marking each row as soon as its request
// succeeded. A single-shot timer starts the next cycle http_sync_ms after
// the server pass has ended while the terminal is online.
class BackSyncDBService : public ISyncDBService
{
    Q_OBJECT
public:
    // Most received rows queued for the upload in one write transaction.
    static constexpr qsizetype maxBackSyncRowsPerTransaction = 500;

    BackSyncDBService(NVAPI *api, AppEnv *env, QObject *parent = nullptr);
    ~BackSyncDBService() override;

    bool isConnect() const override;
    // One REST request at once: {"<rest name>": {"type_operation": ..., "uuid": ..., fields}}.
    // The future holds the server's reply, {} when nothing was sent, or the error.
    QFuture<QJsonObject> httpRequestFuture(const QJsonObject &body) override;

    // While online: one server pass and then one REST pass, waited for with
    // this thread's event loop turning, then the timer re-armed. Always
    // returns a finished future.
    QFuture<void> manualSync();
    // A server pass (or the one already running).
    QFuture<void> terminalSync(bool upload);
    // A REST pass (or the one already running).
    QFuture<void> httpSync(bool upload);
    // A server pass, then a REST pass; finishes with the REST pass.
    QFuture<void> forciblySync();

    // Sends every request of a grouped queue object {"<rest name>": [request, ...]}
    // synchronously, names in ascending order; the first failure ends it.
    void httpRequest(const QJsonObject &grouped);
    // Folds rows of one entity into its first row (later body keys win).
    static QList<Sync> mergeSyncs(const QList<Sync> &rows);

    // The table upsert, logged under "[SYNC]".
    void updateTable(QString table, const QJsonArray &rows) const;
    QList<QString> tableColumnNames(const QString &table) const;
    QVariantList valuesPlaceholder(const QList<QString> &columns, const QJsonObject &row, bool upsert) const;
    QString conflictPlaceholder(const QList<QString> &columns) const;
    QString sqlPlaceholder(int columns, int rows) const;

    bool isTimerActive() const { return m_timer.isActive(); }

    // Lower bounds and shorter retries for the sets queued by queueBackSync() (tests).
    void setBackSyncQueueBounds(qsizetype sets, qsizetype bytes);
    void setBackSyncRetryInterval(int firstMs, int maxMs);
    // The sets queued by queueBackSync() that are not in the outbox yet.
    qsizetype waitingBackSyncSets() const { return m_backSyncWaiting.size(); }
    int remainingTimerMs() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    // Rows of the server's download stored (committed), by local table.
    void rowsStored(QJsonObject changes);
    void syncError(QString error);
    void timeout(int sec);
    void httpSyncFinished();

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Queues rows received from a peer for this terminal's own upload, on a
    // worker thread. The future holds true once the rows are in the outbox
    // (or there was nothing to queue), false when writing them failed (rows
    // written before the failure stay queued; sent again, they are not
    // queued twice). A row identical to one in the outbox, waiting or
    // already uploaded, is not queued again. A large set is written in
    // short transactions, so that a cook's command never waits behind it.
    QFuture<bool> insertBackSync(const QJsonObject &rows);
    // The same for a set this terminal has stored and must upload (the local
    // synchronisation's needBackSync): the sets are queued one after the
    // other, in order, and one the database could not write (a full disk, a
    // busy or locked database, an I/O error) is kept and written again by a
    // timer until it is in the outbox (after EntitiesUpdater::firstRetryMs,
    // doubling up to maxRetryMs), going on where it stopped. What waits is bounded as the received
    // sets' apply queue is (EntitiesUpdater::maxQueuedSets and
    // maxQueuedBytes): a set beyond it is dropped with a warning. A set
    // refused for another reason (support mode) is not tried again. A set
    // with no row of the uploaded tables (empty, or all its rows kept or
    // dropped when it arrived) stores nothing and takes no room.
    void queueBackSync(const QJsonObject &rows);

private Q_SLOTS:
    void update();

private:
    // Warnings of received sets not queued for the upload, counted by cause
    // whoever sent them.
    RepeatedLog m_dropWarnings;
    // How a set's queueing for the upload ended.
    enum class BackSyncResult { Queued, Refused, Retry };
    // Writes the rows into the outbox (on a worker), in transactions of at
    // most maxBackSyncRowsPerTransaction rows between which a waiting writer
    // goes first. `done` (may be null) holds the rows of the set already
    // queued: they are skipped, and it follows every committed part, so that
    // a set kept after a failure goes on where it stopped.
    BackSyncResult storeBackSync(const QJsonObject &rows, qsizetype *done);
    // Starts the queueing of the first waiting set (on this thread).
    void nextBackSync();

    // Starts the cycle timer while online, unless the service was stopped
    // since the pass began (the end of a cycle's server pass).
    void rearm(int generation);
    void serverPass(bool upload);
    void restPass(bool upload);
    // Sends one queued request object of the REST name; `idKey` names the
    // identifier appended to the path ("id" for queued rows, "uuid" for
    // immediate requests). Returns false when nothing was sent.
    // `described`, when given, receives the request as "METHOD path" before it is sent.
    bool sendRest(const QString &name, QJsonObject request, const QString &idKey, QJsonObject *reply = nullptr,
                  QString *described = nullptr);
    // The user text of a failure: a database failure is never named a
    // connection failure.
    static QString failureMessage(const AppException &e);
    // Each logs the failure with its request, HTTP status and reason.
    void serverFailure(const AppException &e, bool reported);
    void restFailure(const AppException &e, bool reported, const QString &request);
    void emitFirstSyncOnce();
    // Waits for the future with this thread's event loop turning, at most
    // capMs when it is not negative.
    static void waitTurning(const QFuture<void> &future, int capMs = -1);
    void track(const QFuture<void> &future);

    NVAPI *m_api;
    AppEnv *m_env;
    QTimer m_timer;
    std::atomic<bool> m_firstSync{true};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_rearmOwed{false};
    std::atomic<int> m_generation{0}; // counts stop() calls
    std::atomic<int> m_serverFailures{0};
    std::atomic<int> m_restFailures{0};
    mutable QMutex m_lock;
    QFuture<void> m_terminalFuture;
    QFuture<void> m_httpFuture;
    QList<QFuture<void>> m_others; // immediate requests and re-queues
    const QMap<QString, QString> m_tables;
    const QMap<QString, QString> m_httpPaths;
    const TablesUpdater m_updater;

    // The sets of queueBackSync() not in the outbox yet (this thread only).
    struct WaitingBackSync
    {
        QJsonObject rows;
        qsizetype bytes = 0;
        // Its rows already in the outbox.
        qsizetype done = 0;
    };
    QList<WaitingBackSync> m_backSyncWaiting;
    qsizetype m_backSyncBytes = 0;
    qsizetype m_backSyncMaxSets;
    qsizetype m_backSyncMaxBytes;
    int m_backSyncFirstRetryMs;
    int m_backSyncMaxRetryMs;
    int m_backSyncRetryMs;
    bool m_backSyncRunning = false;
    QTimer m_backSyncTimer;
};
