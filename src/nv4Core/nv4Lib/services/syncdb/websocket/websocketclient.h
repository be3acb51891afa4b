#pragma once

#include <QQueue>

#include <QAbstractSocket>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include "entities/sync.h"
#include "shared/gzip.h"
#include "services/logs/repeatedlog.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "linkreading.h"
#include "websocketiohandler.h"
#include "websockettaskbuilder.h"

#include <memory>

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
// "ok" strands nothing. A batch goes in as many sets as what the host takes
// needs (WireBudget); a row too large for any set is set aside with a
// warning, stays in the outbox and is not sent.
//
// Every command sent with runFlow() gets exactly one flowResult() carrying
// its request_id: the host's answer, or an error answer after the answer
// time-out or when the link goes first. The time-out counts the host's
// silence: the answer leaves the host behind what it sent the device before
// (a download of many megabytes on a slow link), so while the host's
// messages keep coming, or this device's own reading is paused with the
// host's bytes waiting for it, the answer may still come and is waited for,
// up to answerWaitMaxMs in all. A waiter told that a command failed repeats
// it: a dish moved by the first would move a step further.
//
// What the host sends is bounded: a message or frame over maxMessageSize
// closes the link (1009) before it is read, and the link is dialled again;
// a gzip message stops inflating at the same bound. Only while this
// device's own "initDB" request awaits its answer (every table, whole) are
// messages and frames taken up to initDbAnswerBound(); a message over
// maxMessageSize that is not that answer is dropped with a warning, not
// acted on. An answer over even that bound is refused with one warning,
// and the next "initDB" request leaves only after a wait (initDbRetryMs,
// doubled after each refusal up to initDbRetryMaxMs; an answer taken ends
// it): an initDb() called meanwhile is held and sent when the wait is over,
// on this link or the next. A link that goes while the answer is awaited
// (closed by the host, lost) makes the next request wait the same way, with
// a warning that gives the close code, the host's reason and the socket's
// error.
//
// The answer is read with one copy of its text at a time: the socket's
// text is let go before the tables are parsed, and each table is dropped
// once written.
//
// The host's change sets are applied in turn: while the link's sets being
// applied reach maxApplyingSets or maxApplyingBytes (their messages'
// sizes), the link's reading pauses (LinkReading: TCP's flow control holds
// the host back), so that a download of any size waits for the database
// instead of overflowing what waits to be applied.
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
        // The longest a command's answer is waited for while the host keeps
        // sending.
        int answerWaitMaxMs = 120000;
        // The wait before asking for the tables again after an answer over
        // its bound, doubled after each such answer up to the second.
        int initDbRetryMs = 5000;
        int initDbRetryMaxMs = 60000;
    };

    // The most the answer to this device's own "initDB" request may hold.
    static constexpr qsizetype maxInitDbAnswerSize = Gzip::defaultMaxInflated;
    // The host's sets being applied at most before the link's reading
    // pauses, and their messages' bytes.
    static constexpr int maxApplyingSets = 4;
    static constexpr qint64 maxApplyingBytes = 16 * 1024 * 1024;

    WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WebSocketClient() override;

    // Setup before run().
    void setIntervals(const Intervals &intervals);
    const Intervals &intervals() const { return m_intervals; }
    // The bound of an "initDB" answer (maxInitDbAnswerSize unless set);
    // takes effect with the next request.
    void setInitDbAnswerBound(qsizetype bytes) { m_initDbAnswerBound = bytes; }
    qsizetype initDbAnswerBound() const { return m_initDbAnswerBound; }

    // True exactly while the link is open.
    bool isConnect() const override;

    // Asks the host for its tables; the answer is written and followed by one
    // batch of the outbox's unsent rows. Held while the wait after an answer
    // over its bound lasts.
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
    void onTextMessageReceived(const QString &text);
    void onBinaryMessageReceived(QByteArray data);
    void readHeldTexts();
    void onInitDbRetryTimeout();
    void onSocketError(QAbstractSocket::SocketError error);

private:
    // Reads up to 500 unsent outbox rows on the pool and sends those not in
    // a batch already awaiting its "ok"; `always`: also when none is left.
    void sendUnsent(bool always);
    // Sends the rows in sets the host takes (WireBudget), each recorded;
    // dropped unrecorded while not linked, so its rows go with the next
    // link. A row too large for any set is set aside with a warning.
    void sendBatch(const QList<Sync> &rows);
    // Records and sends one set.
    void sendSet(const QList<Sync> &rows);
    // Outbox rows of batches awaiting their "ok" or acknowledged on this
    // link, and the rows set aside.
    QSet<QString> rowsInFlight() const;
    void onFlowAnswer(const QJsonObject &answer);
    // Ends an awaited command with an error answer.
    void failFlow(const QString &requestId, const QString &description);
    // A command's answer wait (sent at `sentAt` on m_clock) ends in `waitMs`:
    // it fails then unless the host has been heard from meanwhile.
    void awaitAnswer(const QString &requestId, qint64 sentAt, qint64 waitMs);
    void answerDue(const QString &requestId, qint64 sentAt);
    // Something of the host's arrived, or waits for this device's reading.
    void heard();
    void failAllFlows();
    void closeSocket();
    // Parses one message's UTF-8 text, lets it go and hands the message on.
    void readMessage(QByteArray text);
    // Takes messages and frames up to `bound`.
    void boundIncoming(qsizetype bound);
    // No awaited "initDB" answer will come: back to maxMessageSize.
    void endInitDbWait();
    // The awaited answer is over its bound (`size` tells what is known of
    // its size): one warning, and the next request waits.
    void refuseInitDbAnswer(const QString &size);
    // The link went while an "initDB" answer was awaited: one warning
    // saying why, and the next request waits as after an answer too large.
    void backOffInitDb(const char *reason);
    // A set of `bytes` received on link `serial` has been applied.
    void setApplied(quint64 serial, qint64 bytes);
    // Pauses the link's reading while its sets reach a bound, and reads on
    // once they are below.
    void followApplying();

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
    // Rows too large for any set the host takes: never sent (bounded).
    QSet<QString> m_setAside;
    // Warnings about rows not sent, counted by cause.
    RepeatedLog m_sendWarnings;
    QWebSocket m_socket{QString(), QWebSocketProtocol::Version13};
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimeoutTimer;
    bool m_stopped = false;
    Intervals m_intervals;
    // Commands sent and not answered yet.
    QSet<QString> m_awaitedFlows;
    // When the host was last heard from (ms on m_clock).
    QElapsedTimer m_clock;
    qint64 m_heardAt = 0;
    // Large texts read once the socket has let go of its copy, in order;
    // the messages after them wait their turn.
    QQueue<QString> m_heldTexts;
    // "initDB" requests of this link whose answers are awaited.
    QSet<QString> m_initDbRequestIds;
    qsizetype m_initDbAnswerBound = maxInitDbAnswerSize;
    // The wait after the last answer over its bound (0: none), its end, and
    // an initDb() held until then.
    int m_initDbRetryMs = 0;
    QDeadlineTimer m_initDbNotBefore;
    bool m_initDbHeld = false;
    QTimer m_initDbRetryTimer;
    // The open link's reading, its number and its sets being applied.
    std::unique_ptr<LinkReading> m_reading;
    quint64 m_linkSerial = 0;
    int m_applying = 0;
    qint64 m_applyingBytes = 0;
};
