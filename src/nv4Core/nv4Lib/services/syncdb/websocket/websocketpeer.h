#pragma once

#include <QAbstractSocket>
#include <QHash>
#include <QSharedPointer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

#include "entities/sync.h"
#include "shared/ownerlink.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localdevice.h"
#include "catchup.h"
#include "devicefeed.h"
#include "linkliveness.h"
#include "linkreading.h"
#include "peerhandshake.h"
#include "refusallog.h"
#include "websocketbeacon.h"
#include "websocketiohandler.h"
#include "websockettaskbuilder.h"

class AppEnv;
class LogicService;
class QWebSocket;
class QWebSocketServer;

// One terminal's node of the point's peer mesh. It listens for WebSocket
// links (the waiter port or one of the nine after it), announces itself by
// the UDP beacon, dials every terminal it hears, and keeps two registries
// filled by the first frame of each link: terminals ("peers") and waiter
// devices ("clients"). Every later frame of a registered link goes to the
// dispatcher, whose answers leave through sendJson().
//
// The terminal with the lowest non-negative number among its peers and
// itself is master (no tie-break, so equal numbers both lead): the master
// relays every received change set to its other terminals once (the bytes
// received, or the set with only its tables' columns when the applier took
// some out) and hands it on for the server upload. Every terminal, master
// or not, hands its own devices what it stores (DeviceFeed): its outbox
// batches, and each received set once the applier has stored it (the bytes
// received, or the set as applied when rows were taken out), never to the
// device it came from. Every registered link, terminal or
// device, is pinged every cycle and closed after three cycles without a
// sign of life (LinkLiveness: a pong, or bytes it took of what it held
// unsent, or bytes it sent); a lost peer is dialled again (by master and non-master alike) where
// a dial of this node last reached it as a terminal (whichever of the pair's
// links was kept), first after one re-link interval, then less often (at
// most every six intervals) until it is back.
// A terminal that only ever dialled in is not dialled back (its handshake
// tells nothing of where it listens; it dials again itself), and at most
// maxRelinkTargets lost terminals are kept to dial, so strangers that come
// and go under ever new ids leave nothing behind. A pair apart for longer than a
// ping cycle is logged as a warning once.
//
// A device id holds one link: a device that introduces itself again
// replaces its old link, which is closed. A device link speaks only for the
// id it registered with.
//
// One link per pair: two terminals that dial each other at once end with two
// links. Both ends keep the same one, the link dialled by the terminal whose
// id sorts first (of two links dialled by the same side, the one registered
// first); the other is closed quietly, never reported as a lost peer, once
// the dialled end has answered the dialler's handshake with its own.
//
// The outbox's new rows go out in one "sync" request per batch interval
// (started by the batch's first row), grouped by table, at most
// maxBatchRows a request and what a peer takes in bytes, the rests of their
// records included (WireBudget); the rows past either go with the next
// batch. A row too large for any request is set aside with a warning: it
// stays in the outbox for the server upload and never goes to a peer. An
// "ok" only closes the batch: the rows stay unsent for this terminal's own
// server upload. Until a terminal answers the batch its rows are kept for
// it, and held for it if its link goes first (CatchUp::sentLive()): they
// reach it when it links again, whatever the server upload marked
// meanwhile.
//
// Catch-up: after every handshake with a terminal (whichever side dialled)
// the node sends it the outbox rows not yet sent to the server (CatchUp),
// the first batch after the handshake reply; while it lasts the outbox's
// new rows go to that terminal in the catch-up's batches, not live. A
// catch-up outlives its link, within bounds (CatchUp).
//
// Bounds against a stranger on the network: links at most maxLinks, of
// them devices at most maxDeviceLinks (the rest stays for terminals), frames
// and messages at most maxFrameSize (the link is closed before the payload
// is read), a link's first frame, its handshake, at most
// PeerHandshake::maxFrameBytes, with an id and a run within their bounds
// (past them the link is refused and closed with 1009, the refusal logged
// by cause: nothing of the handshake is kept), a waiter device's requests
// must carry its own id, refusals are logged by reason and remote address,
// the first at once and then once a minute with their count (RefusalLog).
// A frame is parsed once.
//
// Each link counts the change sets it handed to the applier whose applying
// has not ended; while they reach maxLinkApplyingSets or
// maxLinkApplyingBytes (the messages' sizes), its reading pauses
// (LinkReading: TCP's flow control holds the sender back) and the other
// links go on. Unsent bytes are bounded per link (maxUnsentBytes) and over
// all links together (maxTotalUnsentBytes): a link over the first, or over
// its share of the second while the total is reached, is closed with a
// warning when the next message for it is due.
//
// The devices' texts go to each device at its own pace: a device's link is
// written them only while it holds fewer than feedPaceBytes unsent (behind
// the "initDB" answer it may be draining, never ahead of it), the rest wait
// in the link's backlog, in order, and go as the link's bytes are written.
// The backlogs share the texts. A device slower than the feed (its database
// applying a large download) so holds back neither the other devices nor
// the terminals, and its link stays up while it takes them, however late
// its pong comes behind them; only a backlog past maxDeviceBacklog closes
// its link, with a warning. The texts reach the feed in the order their sets were stored:
// while a large set is being cut on the feed's worker, a whole text follows
// it through the worker too. What the link holds unsent, in the socket and
// in the system (deviceSendBufferBytes), stays small, so that the answer to
// a command the device sends during a download of any size waits behind
// about a second of its link, not behind the download.
//
// A link closed with 1009, a message too large for one of its ends, is
// logged on either end, counted by cause: the close code and reason, the
// largest message this end wrote to it and the bound of what this end
// reads (QWebSocket refuses a message past it from its frame's header,
// before it is read, and tells neither the size nor which end closed).
//
// A device's "initDB" answer is written to its link as one text frame
// straight from the text built on a worker (the devices that share a build
// share its bytes too, nothing is converted or copied here), and the link
// stays up while the answer drains: the answer is not counted among the
// link's unsent bytes (only what queues behind it is), and a device whose
// link keeps taking the answer's bytes is alive however late its pong comes
// behind them. An answer over the device's bound is not sent: the link is
// closed with 1009, which the device takes as an answer too large, and the
// device's id, the size and the bound are logged.
//
// Lives on the GUI thread; the outbox's signal reaches it queued.
class WebSocketPeer : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr quint16 discoveryPort = 45678;
    // Frames and messages above this size close their link (1009) before
    // they are read.
    static constexpr qsizetype maxFrameSize = maxMessageSize;
    // Links at once: pending, terminals and devices together.
    static constexpr int maxLinks = 64;
    // Registered device links at most: the other places stay for terminals.
    static constexpr int maxDeviceLinks = 40;
    // A link whose peer has not taken this much yet is closed when the next
    // message for it is due (the bound unless setMaxUnsentBytes() sets
    // another).
    static constexpr qint64 maxUnsentBytes = 64 * 1024 * 1024;
    // All links' unsent bytes together (the bound unless
    // setMaxTotalUnsentBytes() sets another); a link's share is this
    // divided among the links.
    static constexpr qint64 maxTotalUnsentBytes = 128 * 1024 * 1024;
    // A device's link is written the devices' texts while it holds fewer
    // unsent bytes than this; the others wait in its backlog. An answer to
    // the device's command is written straight to the link, behind no more
    // than this and a text (DeviceFeed::maxTextBytes).
    static constexpr qint64 feedPaceBytes = 128 * 1024;
    // What the system holds unsent for a device's link at most (its send
    // buffer, which the system doubles): left to itself it grows to
    // megabytes, seconds of a slow link that an answer would wait behind.
    static constexpr int deviceSendBufferBytes = 128 * 1024;
    // A device's backlog at most (its texts' characters, about their UTF-8
    // bytes: JSON, mostly ASCII). Several times the largest download this
    // system hands its devices (the first one of a 100,000-dish kitchen is
    // about 92 MiB), so that only a device that has stopped taking reaches
    // it; its link is then closed.
    static constexpr qint64 maxDeviceBacklog = 256 * 1024 * 1024;
    // A link's received sets being applied at most before its reading
    // pauses, and their messages' bytes.
    static constexpr int maxLinkApplyingSets = 4;
    static constexpr qint64 maxLinkApplyingBytes = 4 * 1024 * 1024;
    // Sent batches awaiting an answer that are remembered (the newest).
    static constexpr qsizetype maxPendingSyncRequests = 1024;
    // Most outbox rows in one "sync" request (a publish or a catch-up batch).
    static constexpr int maxBatchRows = CatchUp::maxBatchRows;
    // Lost terminals kept to be dialled again: no more terminals than links
    // can be linked at once.
    static constexpr int maxRelinkTargets = maxLinks;

    WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    ~WebSocketPeer() override;

    // Setup before run(): the address the server listens on (any IPv4
    // address by default), the intervals in milliseconds (publish debounce
    // 1500, ping cycle 15000, re-link 5000) and the beacon's port and the
    // interfaces it announces on (the machine's by default).
    void setListenAddress(const QHostAddress &address);
    void setIntervals(int debounceMs, int pingMs, int reconnectMs);
    void setDiscovery(quint16 port, std::optional<QList<WebSocketBeacon::Interface>> interfaces);
    // The unsent bytes at which a link is closed (maxUnsentBytes by default).
    void setMaxUnsentBytes(qint64 bytes);
    // All links' unsent bytes together (maxTotalUnsentBytes by default).
    void setMaxTotalUnsentBytes(qint64 bytes);
    // A device's unsent bytes under which its link is written its texts,
    // and its backlog at which the link is closed (feedPaceBytes and
    // maxDeviceBacklog by default).
    void setDeviceFeedBounds(qint64 paceBytes, qint64 backlog);
    // A link's sets being applied at which its reading pauses
    // (maxLinkApplyingSets and maxLinkApplyingBytes by default).
    void setApplyingBounds(int sets, qint64 bytes);
    // Registered device links at most (maxDeviceLinks by default).
    void setMaxDeviceLinks(int links);
    // Lost terminals kept to dial again at most (maxRelinkTargets by default).
    void setMaxRelinkTargets(int targets);
    // A registered waiter device's change sets are queued through it and
    // answered once queued (see WebSocketIOHandler::setBackSyncQueue).
    void setBackSyncQueue(BackSyncQueue queue) override;

    // True while a peer terminal or a client device is registered.
    bool isConnect() const override;
    bool isMaster() const { return m_iAmMaster; }
    // The port the server listens on (0 before run()).
    quint16 port() const { return m_port; }
    bool isListening() const { return m_server != nullptr; }
    QString localId() const { return m_localId; }
    QList<QString> peerIds() const { return m_peers.keys(); }
    QList<QString> clientIds() const { return m_clients.keys(); }
    // The lost terminals this node dials again.
    QList<QString> relinkIds() const { return m_reconnectTargets.keys(); }
    // "initDB" answers built so far, and the bound of the largest sent
    // (WebSocketIOHandler::maxInitDbAnswerSize unless set).
    int initDbBuilds() const { return m_ioHandler.initDbBuilds(); }
    void setInitDbAnswerBound(qint64 bytes) { m_ioHandler.setInitDbAnswerBound(bytes); }
    // Whether device `id`'s link is still sending it its "initDB" answer.
    bool isSendingInitDb(const QString &id) const;
    // The record kept for a registered peer (empty when unknown).
    LocalDevice peerDevice(const QString &id) const { return m_peers.value(id).device; }
    // Links opened or accepted that have not said who they are yet.
    int pendingLinkCount() const { return int(m_pendingSockets.size()); }
    // The ports of the registered link to peer `id`: this end's, then the
    // other end's ({0, 0} when none).
    QPair<quint16, quint16> peerLinkPorts(const QString &id) const;
    // Request ids of sent batches that no node has acknowledged yet.
    QList<QString> pendingRequestIds() const { return m_pendingSyncRequests.keys(); }
    // The sets of registered link `id` handed to the applier and not applied
    // yet, and whether its reading is paused (0 and false when unknown).
    int applyingSets(const QString &id) const;
    bool isReadingPaused(const QString &id) const;

Q_SIGNALS:
    // Declared for the local synchronisation service; never emitted.
    void connectionError(QString title, QString message);

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Sends obj to the registered peer or client `to`; dropped when unknown.
    void sendJson(const QJsonObject &obj, const QString &to);
    // Sends a device's "initDB" answer (see the class comment).
    void sendInitDbAnswer(const InitDbAnswer &answer, const QString &to);
    // Rows stored here by another path (the server pass) go to the devices.
    void handToDevices(const QJsonObject &changes) override;
    // Refuses a device's "initDB" answer over its bound: closes its link (1009).
    void refuseInitDb(const QString &to, qint64 size, qint64 bound);

private Q_SLOTS:
    void publish(QList<Sync> syncs);
    void debouncePublish();
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    void onPeerDiscovered(QString host, ushort wsPort);
    void onNewConnection();
    void onHandshakeReceived(QString message);
    void onOutgoingConnected();
    void onOutgoingHandshakeReceived(QString message);
    void onOutgoingError(QAbstractSocket::SocketError err);
    void onIncomingMessage(QString message);
    void onPeerDisconnected();
    void onClientDisconnected();
    void pingAllPeers();
    void tryReconnect();

private:
    struct ReconnectInfo
    {
        QString host;
        quint16 port = 0;
        // Re-link ticks to let pass before the next dial, and dials so far.
        int wait = 0;
        int attempts = 0;
        // When the last link went (ms since the epoch), and whether the
        // long separation has been logged.
        qint64 lostAt = 0;
        bool warned = false;
    };

    struct PeerInfo
    {
        QWebSocket *socket = nullptr;
        int terminalUserId = -1;
        LocalDevice device;
        // Where to dial the peer again once it is lost.
        ReconnectInfo relink;
        // The run its handshake named (PeerHandshake::run).
        QString run;
    };

    // What the node keeps of a registered link, terminal or device.
    struct Link
    {
        QString id;
        bool device = false;
        // Tells this record from a later one of a socket at the same address.
        quint64 serial = 0;
        LinkLiveness liveness;
        // Sets handed to the applier from this link whose applying has not
        // ended, and the bytes of their messages.
        int applying = 0;
        qint64 applyingBytes = 0;
        std::unique_ptr<LinkReading> reading;
        // Messages read while paused (the rest of what the socket held),
        // handled first once reading goes on.
        QQueue<QString> held;
        // The "initDB" answer the link is sending (null once drained) and
        // the bytes queued on the link behind it since.
        QSharedPointer<const InitDbText> answer;
        qint64 behind = 0;
        // A device's texts waiting for its link to take what it holds, and
        // their characters; past the bound the link closes and gets no more.
        // Feeding: the backlog is being written (a write may report the
        // bytes written before it returns).
        QQueue<QString> backlog;
        qint64 backlogSize = 0;
        bool overrun = false;
        bool feeding = false;
        // The largest message written to the link, in bytes (its frame).
        qint64 largestSent = 0;
    };

    void connectToPeer(const QString &host, quint16 port);
    // Keeps a lost terminal to dial again, forgetting the one apart the
    // longest beyond the bound.
    void keepRelinkTarget(const QString &id, const ReconnectInfo &target);
    void sendHandshake(QWebSocket *socket);
    void registerPeer(QWebSocket *socket, const QString &id, int terminalUserId, const QString &terminalName,
                      const QString &longName, const QString &run);
    void registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                        const QString &longName);
    void recalculateMaster();
    void broadcast(const QJsonObject &obj);
    // Sends this terminal's batch `request` of `rows` to its peers and devices.
    void dispatchSync(const QJsonObject &request, const QList<Sync> &rows);
    // Records a pending link and closes it unless its handshake completes
    // within one ping cycle.
    void addPending(QWebSocket *socket, const QString &host);
    // Closes a second link of an already registered terminal (or a link to
    // this terminal itself); the first link stays.
    void closeDuplicate(QWebSocket *socket);
    // A second link of registered peer `id` said who it is: keeps the link
    // both ends choose alike (see the class comment) and closes the other.
    // True when `socket` took the registered link's place.
    bool settleSecondLink(QWebSocket *socket, const QString &id, const QString &run);
    // Whether this node dialled the link.
    bool dialledHere(QWebSocket *socket) const { return m_dialledPorts.contains(socket); }
    // Connects a registered link's frames and pongs and starts its record.
    void attachLink(QWebSocket *socket, const QString &id, bool device);
    // Forgets a link's record (before it is closed or goes).
    void detachLink(QWebSocket *socket);
    // A registered link that went closed for a message too large (1009,
    // either end's refusal) says so, counted by cause.
    void noteTooLarge(QWebSocket *socket);
    // Closes a registered link from the event loop (the caller may be
    // walking the registries that its disconnection changes).
    void closeLater(QWebSocket *socket, bool abort);
    // Handles one frame of a registered link.
    void handleFrame(QWebSocket *socket, const QSharedPointer<Link> &link, const QString &message);
    // A set of `bytes` handed on from link `serial` has been applied.
    void linkApplied(QWebSocket *socket, quint64 serial, qint64 bytes);
    // Pauses a link's reading while its sets reach a bound, and goes on (the
    // messages held first) once they are below.
    void followLink(QWebSocket *socket, const QSharedPointer<Link> &link);
    qint64 totalUnsent() const;
    // What is left to write of the answer link `link` carries (0 when none;
    // a drained answer is let go here).
    qint64 answerLeft(QWebSocket *socket, Link &link) const;
    // Hands the rows of a set applied after it (`from`: the link id it came
    // from) to the devices.
    void handLateRows(const QJsonObject &changes, const QString &from);
    // Hands the rows of a stored set (`from`: the link id it came from, or
    // empty) to the devices in texts they take (DeviceFeed::write()), written
    // on the feed's own worker, one set after the other.
    void feedDevices(const QJsonObject &data, const QString &from);
    // Hands a whole text to the devices, behind the texts of the large sets
    // stored before it that are still being written.
    void handWhole(const QString &text, const QString &from = QString());
    // Queues a text for device `device` and writes what its link may take.
    void feedDevice(const QString &device, const QString &text);
    // Writes a device's backlog to its link while the link holds fewer
    // unsent bytes than the pace.
    void feedLink(QWebSocket *socket, Link &link);
    // The handshake a frame carries; none for an oversized or unreadable
    // frame, nor for this terminal's own id (that link is closed).
    std::optional<PeerHandshake> handshakeOf(QWebSocket *socket, const QString &message);
    // Refuses a link whose handshake passed its bounds (`reason`, the
    // frame's `size` in characters): logged, counted by cause, and closed
    // with 1009.
    void refuseHandshake(QWebSocket *socket, const char *reason, qint64 size);
    // Remembers a "sync" request id; false when it was seen already.
    bool firstSighting(const QString &requestId);
    // False when the link holds too much unsent and is being closed.
    bool sendText(QWebSocket *socket, const QString &text);
    // Sets the incoming size limits of a new link (a handshake's bound), and
    // has it send every message in one frame.
    static void setFrameSizes(QWebSocket *socket);
    // Frames and messages above `bound` close the link (1009) before they
    // are read.
    static void boundIncoming(QWebSocket *socket, qsizetype bound);
    int linkCount() const;
    // Remembers a sent batch, forgetting the oldest beyond the limit.
    void rememberBatch(const QString &requestId, const QList<QString> &uuids);
    // Starts the catch-up of a newly linked terminal (CatchUp).
    void startCatchUp(const QString &peerId);
    // Sends a catch-up batch to terminal `peerId`; its request id.
    QString sendCatchUpBatch(const QString &peerId, const QList<Sync> &rows);
    // The catch-up of terminal `peerId` has ended: the rows published while
    // it lasted that it did not send go now.
    void catchUpEnded(const QString &peerId, const QList<Sync> &held);
    // Takes from the front of `rows` the rows of one set to the peers: at
    // most maxBatchRows, and what a peer takes in bytes (WireBudget, their
    // records' rests included). A row too large to go even alone is taken
    // out and set aside with a warning.
    QList<Sync> takeSet(QList<Sync> &rows);
    // What the link to terminal `peerId` holds that it has not taken yet.
    qint64 peerUnsent(const QString &peerId) const;

    // The way back from a query on the pool to this object. The destructor
    // closes it first, so a query that ends while the object goes never
    // posts to it.
    std::shared_ptr<OwnerLink> m_poolLink;

    AppEnv *m_env;
    LogicService *m_logic;
    WebSocketIOHandler m_ioHandler;
    WebSocketTaskBuilder m_taskBuilder;
    QHash<QString, ReconnectInfo> m_reconnectTargets;
    // Where each terminal was last reached by a dial of this node: a link
    // it dialled in reports only its outgoing address.
    QHash<QString, ReconnectInfo> m_dialledAt;
    QTimer m_reconnectTimer;
    QMutex m_pendingSyncsMutex;
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;
    QHash<QString, QList<QString>> m_pendingSyncRequests;
    QQueue<QString> m_pendingSyncOrder;
    RefusalLog m_refusals;
    // Warnings of frames dropped for their size, counted.
    RepeatedLog m_frameWarnings;
    // Warnings about terminals apart or not answering, counted by cause
    // (the operation and the terminal's address).
    RepeatedLog m_linkWarnings;
    // The catch-ups of the terminals linked anew.
    CatchUp m_catchUp;
    QWebSocketServer *m_server = nullptr;
    WebSocketBeacon *m_beacon = nullptr;
    QHash<QString, PeerInfo> m_peers;
    QHash<QWebSocket *, QString> m_pendingSockets;
    // Dialled links -> the port dialled, for re-linking.
    QHash<QWebSocket *, quint16> m_dialledPorts;
    QHash<QString, QWebSocket *> m_clients;
    // Every registered link's record.
    QHash<QWebSocket *, QSharedPointer<Link>> m_links;
    quint64 m_linkSerial = 0;
    QString m_localId;
    int m_localTerminalUserId = -1;
    // This run of the node, named in its handshakes: a new one each run().
    QString m_run;
    bool m_iAmMaster = true;
    QTimer m_pingTimer;
    quint16 m_port = 0;
    qint64 m_maxUnsentBytes = maxUnsentBytes;
    qint64 m_maxTotalUnsentBytes = maxTotalUnsentBytes;
    qint64 m_feedPaceBytes = feedPaceBytes;
    qint64 m_maxDeviceBacklog = maxDeviceBacklog;
    int m_maxApplyingSets = maxLinkApplyingSets;
    qint64 m_maxApplyingBytes = maxLinkApplyingBytes;
    int m_maxDeviceLinks = maxDeviceLinks;
    int m_maxRelinkTargets = maxRelinkTargets;

    QHostAddress m_listenAddress{QHostAddress::AnyIPv4};
    quint16 m_discoveryPort = discoveryPort;
    std::optional<QList<WebSocketBeacon::Interface>> m_interfaces;
    // What the devices receive after their tables.
    DeviceFeed m_deviceFeed;
    // Refused "initDB" answers, logged at most once a second.
    RepeatedLog m_initDbRefusals{1000};
    // Recent "sync" request ids, oldest first: each is applied and relayed once.
    QSet<QString> m_seenSyncIds;
    QQueue<QString> m_seenSyncOrder;
    // Writes the devices' texts of large sets, one set at a time, so that
    // they are handed in the order the sets were stored, and the jobs given
    // it whose texts have not all been handed yet. Last: it has finished
    // before the other members go.
    int m_feedJobs = 0;
    QThreadPool m_feedWriter;
};
