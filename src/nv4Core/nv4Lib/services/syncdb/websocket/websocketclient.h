#pragma once

#include <QQueue>

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include "entities/sync.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "websocketiohandler.h"
#include "websockettaskbuilder.h"

class AppEnv;
class LogicService;

// A waiter device's one link to its host terminal: it dials the host named
// by the waiter configuration (ws://host_ip:port), introduces itself with
// the client handshake and keeps the link alive with heartbeats. Over it the
// device loads its tables (initDb()), sends the changes of its own outbox
// in debounced "sync" batches, and asks the host to run commands
// (runFlow()). A lost link is dialled again every re-link interval until it
// is back; stop() closes it for good.
//
// The host's first "ok" for a batch marks its outbox rows sent: a waiter
// device uploads nothing to the server itself, its host queues the rows for
// that. Unacknowledged batches are forgotten when the link goes, and every
// new link sends the rows still unsent again, so a host lost before its
// "ok" strands nothing.
//
// Every command sent with runFlow() gets exactly one flowResult() carrying
// its request_id: the host's answer, or an error answer after the answer
// time-out or when the link goes first.
//
// Lives on the GUI thread; the outbox's signal reaches it queued.
class WebSocketClient : public ILocalSyncDbService
{
    Q_OBJECT
public:
    struct Intervals
    {
        int debounceMs = 1500;
        int heartbeatMs = 5000;
        int reconnectMs = 5000;
        int connectTimeoutMs = 10000;
        int answerTimeoutMs = 30000;
    };

    WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WebSocketClient() override;

    // Setup before run().
    void setIntervals(const Intervals &intervals);
    const Intervals &intervals() const { return m_intervals; }

    // True exactly while the link is open.
    bool isConnect() const override;

    // Asks the host for its tables; the answer is written and followed by one
    // batch of the outbox's unsent rows.
    void initDb();
    // Sends a command to the host and returns the request's id, whose
    // flowResult() will follow.
    QString runFlow(const QString &flowName, const QJsonObject &args);
    // Sends a ready request as it is.
    void dispatchSync(const QJsonObject &request);

    // Request ids of sent batches that the host has not acknowledged yet.
    QList<QString> pendingRequestIds() const { return m_pendingSyncRequests.keys(); }

Q_SIGNALS:
    // A failed or timed-out connection attempt, for the user.
    void connectionError(QString title, QString message);

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Sends obj on the link; dropped while the link is not open.
    void sendJson(const QJsonObject &obj, const QString &to);

private Q_SLOTS:
    void publish(QList<Sync> syncs);
    void debouncePublish();
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    void syncNotSyncking();
    void onConnected();
    void onDisconnected();
    void tryConnect();
    void heartbeatTimeout();
    void onConnectionTimeout();
    void onBinaryMessageReceived(QByteArray data);
    void onSocketError(QAbstractSocket::SocketError error);

private:
    // Reads up to 500 unsent outbox rows on the pool and sends those not in
    // a batch already awaiting its "ok"; `always`: also when none is left.
    void sendUnsent(bool always);
    // Records and sends one batch; dropped unrecorded while not linked, so
    // its rows go with the next link.
    void sendBatch(const QList<Sync> &rows);
    // Outbox rows of batches awaiting their "ok" or acknowledged on this link.
    QSet<QString> rowsInFlight() const;
    void onFlowAnswer(const QJsonObject &answer);
    // Ends an awaited command with an error answer.
    void failFlow(const QString &requestId, const QString &description);
    void failAllFlows();
    void closeSocket();

    AppEnv *m_env;
    WebSocketIOHandler m_ioHandler;
    WebSocketTaskBuilder m_taskBuilder;
    QMutex m_pendingSyncsMutex;
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;
    QHash<QString, QList<QString>> m_pendingSyncRequests;
    // Ids of m_pendingSyncRequests, oldest first: the newest 1,024 are kept.
    QQueue<QString> m_pendingSyncOrder;
    // Rows the host acknowledged on this link.
    QSet<QString> m_acknowledged;
    QWebSocket m_socket{QString(), QWebSocketProtocol::Version13};
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimeoutTimer;
    bool m_stopped = false;
    Intervals m_intervals;
    // Commands sent and not answered yet.
    QSet<QString> m_awaitedFlows;
};
