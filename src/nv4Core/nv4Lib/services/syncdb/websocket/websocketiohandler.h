#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QQueue>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "flows/flowresult.h"
#include "initdbanswer.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "refusallog.h"
#include "websockettaskbuilder.h"

class AppEnv;
class ILocalSyncDbService;
class LogicService;

// The shared end of the local peer protocol, held by the peer node and by the
// waiter device's client. It is given the text of every frame that arrives
// after the handshake, drops this terminal's own echoes, serves the requests
// that carry work and reads the answers to the requests its owner sent:
// - "sync": the rows go to the received-change applier; the sender gets
//   "ok" on receipt, a registered waiter device only once its rows have been
//   applied and handed on for the server upload (always for a device, for a
//   terminal only while forwarding is on: decided by the sender's whole id
//   when the set arrives, and kept with its rows that wait for their time,
//   which the applier puts in the outbox by it once due, in the commit that
//   takes them out of their store, whoever is linked then);
// - "initDB" (registered waiter devices only): the named tables are read
//   whole and written as the answer's text on a worker thread, and sent
//   back in one answer (sendInitDbAnswer); the GUI thread only adds each
//   device's few bytes around the text. Devices that ask for the same
//   tables while an answer is being built, or while one is still held by a
//   link sending it, share that build. An answer over the bound a device
//   takes (initDbAnswerBound) is never sent: initDbTooLarge says so;
// - "runFlow": the command goes out through runFlow() to the application
//   core, which decides whether a peer may run it; its outcome is answered.
// An "initDB" answer is written only when it answers an "initDB" request of
// this terminal (expectInitDbResponse()), and only for the tables asked for.
// "initDB" requests are served one per device at a time (another one of the
// same device is answered "error"), at most maxInitDbServed builds at once;
// the others wait their turn in arrival order.
//
// It never touches a socket: every answer leaves through sendJson(obj, to).
// An owner that has read the frame already hands it over read
// (handleObject()), so that a frame is parsed once; for a "sync" request it
// learns what went to the applier (SyncTaken), to count the sets of a link
// being applied and to relay what was accepted.
// Lives on the GUI thread; the applier's signals reach it queued.
class WebSocketIOHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxInitDbServed = 4;
    // The largest "initDB" answer a waiter device takes
    // (WebSocketClient::maxInitDbAnswerSize).
    static constexpr qint64 maxInitDbAnswerSize = 256 * 1024 * 1024;

    WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // Received terminals' changes are handed on for the server upload
    // (needBackSync) once applied, while this is on; off at construction. A
    // registered waiter device's changes are always handed on.
    void setHttpSyncEnabled(bool enabled);

    // Tells which peer ids are registered waiter devices; without it none is.
    void setClientLookup(std::function<bool(const QString &peerId)> isClient);

    // Passes this dispatcher's synchronisation reports on as the owner's own:
    // firstSyncFinished, syncFinished, tableSynced, tableSyncing,
    // needBackSync and updateEnvEntity, and its updater's futureRowsRefused.
    void relaySyncSignals(ILocalSyncDbService *owner);

    // The largest "initDB" answer sent (maxInitDbAnswerSize by default).
    void setInitDbAnswerBound(qint64 bytes) { m_initDbAnswerBound = bytes; }
    qint64 initDbAnswerBound() const { return m_initDbAnswerBound; }
    // "initDB" answers built so far (devices sharing a build count once).
    int initDbBuilds() const { return m_initDbBuilds; }
    // Whether a build is under way or a built text is still being sent: a
    // device asking now may share it.
    bool initDbShareable() const;

    // What the owner sent to every device link, so that a device that
    // joins a build begun before it linked misses nothing: `mark` numbers
    // the owner's messages so far, taken when a build begins; `missed`
    // gives the messages sent since a mark but before `device` linked, or
    // nothing when they are no longer all known (the device then gets a
    // build of its own). Without them devices share builds as they come.
    using RelayMark = std::function<quint64()>;
    using MissedRelays = std::function<std::optional<QStringList>(const QString &device, quint64 since)>;
    void setDeviceRelays(RelayMark mark, MissedRelays missed);

    // Remembers an "initDB" request that the owner is about to send, so that
    // its answer is written (only the tables the request names).
    void expectInitDbResponse(const QJsonObject &request);

    // Queues a change set in this terminal's outbox for the server; the
    // future holds false when the rows could not be written.
    using BackSyncQueue = std::function<QFuture<bool>(const QJsonObject &rows)>;
    // With a queue, a registered waiter device's set is queued through it
    // (not through needBackSync) and answered "ok" only once it is in the
    // outbox, with its rows taken after it (dated ahead, found due against
    // the copies held), with an error when writing failed, so the device
    // keeps its rows and sends them again. Without one (the default) the set goes to
    // needBackSync and is answered at once.
    void setBackSyncQueue(BackSyncQueue queue);

    // The applier of the received sets (tests).
    EntitiesUpdater *updater() { return &m_entitiesUpdater; }

    // What a "sync" request handed to the applier.
    struct SyncTaken
    {
        // Finishes (or is canceled) once the set has been applied and, where
        // it is, handed on; nothing else continues it.
        QFuture<void> done;
        // The set applied and handed on.
        QJsonObject accepted;
        // The set to relay to the other terminals (EntitiesUpdater::update):
        // none when it is the set received.
        std::optional<QJsonObject> relayed;
        // Whether `accepted` differs from the set received (rows or columns
        // were taken out).
        bool trimmed = false;
    };

    // Handles one frame that the owner has read already (parsed once). For a
    // "sync" request that went to the applier it fills `taken` (when given)
    // and says true. Given the only copy of a frame, the tables of an
    // "initDB" answer are each dropped once written. `address`: the remote
    // address of the link the frame came on, without its port (empty when
    // the owner has none), which the refusals it causes are counted by.
    bool handleObject(const QJsonObject &object, SyncTaken *taken = nullptr, const QString &address = QString());
    bool handleObject(QJsonObject &&object, SyncTaken *taken = nullptr, const QString &address = QString());

public Q_SLOTS:
    // Handles the text of one frame (`address` as for handleObject()). The
    // returned future is already finished; work handed to the thread pool
    // goes on afterwards.
    QFuture<void> handleIncoming(const QString &message, const QString &address = QString());

Q_SIGNALS:
    // Never emitted: the owner's broadcast is reached through it.
    void sendBroadcast(QJsonObject obj);
    // Every answer but a served "initDB", addressed to the requester's peer id.
    void sendJson(QJsonObject obj, QString to);
    // A served "initDB" answer, written already, for device `to`: sent as one
    // text message, followed by answer.replay.
    void sendInitDbAnswer(InitDbAnswer answer, QString to);
    // The answer for device `to` would be `size` bytes, over `bound`: it is
    // not sent, and the device must be told (a close with 1009).
    void initDbTooLarge(QString to, qint64 size, qint64 bound);
    void updateEnvEntity(QString table);
    // Once, after the first "initDB" answer has been written.
    void firstSyncFinished();
    // After every "initDB" answer has been written; on every "sync" answer.
    void syncFinished();
    void tableSynced(QString table);
    void tableSyncing(QString text);
    // The applied rows of a received "sync" request, while forwarding is on.
    void needBackSync(QJsonObject body);
    void initDbRequested(QJsonObject payload);
    // After an "initDB" answer to this terminal's request has been written;
    // the tables are not carried (each was dropped once written).
    void initDbResponse(QJsonObject payload);
    void syncRequested(QJsonObject obj);
    // Every response; ok only for status exactly "ok".
    void responseReceived(QString requestId, bool ok);
    // A command to run for the requester; the receiver completes the promise.
    void runFlow(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promis);
    void proccessFlow(QJsonObject obj);
    // The answer to a "runFlow" request of this terminal (the whole message).
    void flowResult(QJsonObject obj);

private Q_SLOTS:
    void onRunFlowRequested(QJsonObject obj);

private:
    // Serves or refuses an "initDB" request that came on a link from
    // `address`.
    void onInitDbRequested(const QJsonObject &message, const QString &address);
    // Hands the set of a "sync" request to the applier and answers it.
    SyncTaken onSyncRequested(const QJsonObject &message);
    // Hands on rows of a set applied after it, by the set's decision.
    void handOnLate(const QJsonObject &rows, const QString &from, EntitiesUpdater::HandOn handOn);
    // Calls done on this thread once the queueings have finished, in turn:
    // true when `queued` and each of them is.
    void whenAllQueued(QList<QFuture<bool>> queueings, bool queued, const std::function<void(bool)> &done);
    bool isClient(const QString &peerId) const;
    // Serves the waiting "initDB" requests that can share a build, and
    // starts builds for the others while fewer than maxInitDbServed are
    // under way.
    void serveWaitingInitDb();
    struct InitDbWaiter
    {
        QString requestId;
        QString from;
        QStringList replay;
    };
    struct InitDbBuild
    {
        quint64 relayMark = 0;
        QList<InitDbWaiter> waiters;
    };
    // Adds the request to a build of its tables under way or still being
    // sent (answered at once); false when there is none it may join.
    bool joinInitDb(const QJsonObject &message);
    void startInitDb(const QJsonObject &message);
    void initDbBuilt(const QStringList &key, const QSharedPointer<InitDbBuild> &build,
                     const QSharedPointer<InitDbText> &text);
    void answerInitDb(const QSharedPointer<const InitDbText> &text, const InitDbWaiter &waiter);
    static QStringList initDbTables(const QJsonObject &message);
    // Writes the tables of an "initDB" answer one by one, taking each out
    // of `tables` (so that it goes once written).
    void writeInitDbTables(QJsonObject &tables);

    AppEnv *m_env;
    WebSocketTaskBuilder m_taskBuilder;
    EntitiesUpdater m_entitiesUpdater;
    TablesUpdater m_tablesUpdater;
    bool m_firstSyncPending = true;
    bool m_httpSyncEnabled = false;
    std::function<bool(const QString &)> m_isClient;
    BackSyncQueue m_backSyncQueue;
    // The queueing of a device's rows taken after its set (found due
    // against the copies held), by device, until its set's answer takes it.
    QHash<QString, QList<QFuture<bool>>> m_lateQueueing;
    // request id of an "initDB" request sent by the owner -> tables it asks for.
    QHash<QString, QStringList> m_awaitedInitDb;
    // Devices with an "initDB" request being served or waiting.
    QSet<QString> m_initDbBusy;
    QList<QJsonObject> m_initDbWaiting;
    int m_initDbServed = 0;
    int m_initDbBuilds = 0;
    qint64 m_initDbAnswerBound = maxInitDbAnswerSize;
    // The newest build under way of each set of tables (keyOf), and the
    // texts built that a link still holds while sending them.
    QHash<QStringList, QSharedPointer<InitDbBuild>> m_initDbBuilding;
    QHash<QStringList, QWeakPointer<const InitDbText>> m_initDbSending;
    RelayMark m_relayMark;
    MissedRelays m_missedRelays;
    RefusalLog m_refusals;
    // Warnings of what peers sent (answers to no request, sets that could
    // not be queued), counted by cause.
    RepeatedLog m_warnings;
};
