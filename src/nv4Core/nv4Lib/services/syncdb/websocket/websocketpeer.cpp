#include "websocketpeer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include "appcore/appenv.h"
#include "peerhandshake.h"
#include "services/logs/logger.h"
#include "services/syncdb/shared/wirebudget.h"
#include "shared/appexception.h"
#include "shared/futurechain.h"
#include "shared/handoff.h"
#include "shared/textexcerpt.h"

namespace {

constexpr int kPortAttempts = 10;
constexpr qsizetype kSeenSyncIds = 1024;
// A lost peer is dialled at most every this many re-link intervals.
constexpr int kMostRelinkTicks = 6;
// Dial addresses remembered for terminals (a stranger cannot grow it).
constexpr qsizetype kDialledAddresses = 256;

// The header of a server's unmasked text frame, whole (FIN) and `size`
// bytes long.
QByteArray textFrameHeader(qint64 size)
{
    QByteArray header;
    header.append(char(0x81));
    if (size < 126) {
        header.append(char(size));
    } else if (size <= 0xffff) {
        header.append(char(126));
        header.append(char((size >> 8) & 0xff));
        header.append(char(size & 0xff));
    } else {
        header.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((quint64(size) >> shift) & 0xff));
    }
    return header;
}

QString compact(const QJsonObject &obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Whether a received frame is above the bound; its drop is logged the first
// time, then once a minute with the number of frames dropped.
bool tooLarge(const QString &message, RepeatedLog &warnings)
{
    if (message.size() <= WebSocketPeer::maxFrameSize)
        return false;
    NV_LOG_REPEATED(warnings, QStringLiteral("frame/too-large"),
                    "[SYNC][WEBSOCKET] op=frame status=dropped size=" << message.size());
    return true;
}

} // namespace

WebSocketPeer::WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
    , m_ioHandler(env, logic, nullptr)
    , m_taskBuilder(env)
    , m_deviceFeed([this](const QString &device, const QString &text) { feedDevice(device, text); },
                   [this] { return m_ioHandler.initDbShareable(); })
    , m_catchUp([this](quint64 afterId, int limit) { return m_env->syncModel.unsyncEntitiesAfter(afterId, limit); },
                [this](const QString &peerId, const QList<Sync> &rows) { return sendCatchUpBatch(peerId, rows); },
                [this](const QString &peerId, const QList<Sync> &held) { catchUpEnded(peerId, held); },
                [this](const QString &peerId) { return peerUnsent(peerId); },
                [this](const QString &peerId) {
                    const auto peer = m_peers.constFind(peerId);
                    return peer != m_peers.constEnd() && peer->socket ? peer->socket->peerAddress().toString()
                                                                      : QString();
                })
{
    m_poolLink = OwnerLink::of(this);
    m_feedWriter.setMaxThreadCount(1);
    m_reconnectTimer.setInterval(5000);
    m_reconnectTimer.setSingleShot(false);
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(1500);
    m_pingTimer.setInterval(15000);
    m_catchUp.setResendInterval(m_pingTimer.interval());
    m_catchUp.setOlder([this](const QList<Sync> &rows, int limit) {
        return m_env->syncModel.unsentOfEntities(rows, limit);
    });

    connect(&m_debounceTimer, &QTimer::timeout, this, &WebSocketPeer::debouncePublish);
    connect(&m_env->syncModel, &SyncModel::inserted, this, &WebSocketPeer::publish);

    m_ioHandler.relaySyncSignals(this);
    connect(&m_ioHandler, &WebSocketIOHandler::runFlow, this, &ILocalSyncDbService::runFlow);
    connect(&m_ioHandler, &WebSocketIOHandler::flowResult, this, &ILocalSyncDbService::flowResult);
    connect(&m_ioHandler, &WebSocketIOHandler::sendJson, this, &WebSocketPeer::sendJson);
    connect(&m_ioHandler, &WebSocketIOHandler::sendInitDbAnswer, this, &WebSocketPeer::sendInitDbAnswer);
    connect(&m_ioHandler, &WebSocketIOHandler::initDbTooLarge, this, &WebSocketPeer::refuseInitDb);
    m_ioHandler.setDeviceRelays([this] { return m_deviceFeed.mark(); },
                                [this](const QString &device, quint64 since) {
                                    return m_deviceFeed.missedSince(device, since);
                                });
    // Rows of a set stored after it (dated ahead, kept until due) go to the
    // devices once stored, like the set.
    connect(m_ioHandler.updater(), &EntitiesUpdater::lateRowsApplied, this,
            [this](const QJsonObject &changes, const QString &from) { handLateRows(changes, from); });
    connect(&m_ioHandler, &WebSocketIOHandler::sendBroadcast, this, &WebSocketPeer::broadcast);
    connect(&m_ioHandler, &WebSocketIOHandler::responseReceived, this, &WebSocketPeer::isSynced);
    m_ioHandler.setClientLookup([this](const QString &id) { return m_clients.contains(id); });
    m_ioHandler.setHttpSyncEnabled(true);

    connect(&m_pingTimer, &QTimer::timeout, this, &WebSocketPeer::pingAllPeers);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketPeer::tryReconnect);
}

void WebSocketPeer::setListenAddress(const QHostAddress &address)
{
    m_listenAddress = address;
}

void WebSocketPeer::setIntervals(int debounceMs, int pingMs, int reconnectMs)
{
    m_debounceTimer.setInterval(debounceMs);
    m_pingTimer.setInterval(pingMs);
    m_catchUp.setResendInterval(pingMs);
    m_reconnectTimer.setInterval(reconnectMs);
}

void WebSocketPeer::setDiscovery(quint16 port, std::optional<QList<WebSocketBeacon::Interface>> interfaces)
{
    m_discoveryPort = port;
    m_interfaces = std::move(interfaces);
}

void WebSocketPeer::setMaxUnsentBytes(qint64 bytes)
{
    m_maxUnsentBytes = bytes;
}

void WebSocketPeer::setMaxTotalUnsentBytes(qint64 bytes)
{
    m_maxTotalUnsentBytes = bytes;
}

void WebSocketPeer::setDeviceFeedBounds(qint64 paceBytes, qint64 backlog)
{
    m_feedPaceBytes = paceBytes;
    m_maxDeviceBacklog = backlog;
}

void WebSocketPeer::setApplyingBounds(int sets, qint64 bytes)
{
    m_maxApplyingSets = sets;
    m_maxApplyingBytes = bytes;
}

void WebSocketPeer::setMaxDeviceLinks(int links)
{
    m_maxDeviceLinks = links;
}

void WebSocketPeer::setMaxRelinkTargets(int targets)
{
    m_maxRelinkTargets = qMax(0, targets);
}

int WebSocketPeer::applyingSets(const QString &id) const
{
    for (const QSharedPointer<Link> &link : m_links) {
        if (link->id == id)
            return link->applying;
    }
    return 0;
}

bool WebSocketPeer::isReadingPaused(const QString &id) const
{
    for (const QSharedPointer<Link> &link : m_links) {
        if (link->id == id)
            return link->reading->isPaused();
    }
    return false;
}

void WebSocketPeer::setBackSyncQueue(BackSyncQueue queue)
{
    m_ioHandler.setBackSyncQueue(std::move(queue));
}

bool WebSocketPeer::isConnect() const
{
    return !m_peers.isEmpty() || !m_clients.isEmpty();
}

void WebSocketPeer::run()
{
    const QString shortName = m_env->shortAppName.value();
    if (shortName == QLatin1String("wt"))
        return;
    if (m_server)
        return;
    m_localId = m_taskBuilder.peerId();
    // The terminals linked to this one know by it that what they sent
    // before is still held here (nothing is held across a stop()).
    m_run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // stop() let the outbox's signal go.
    connect(&m_env->syncModel, &SyncModel::inserted, this, &WebSocketPeer::publish, Qt::UniqueConnection);
    m_port = static_cast<quint16>(m_env->waiterConfig.value().port);
    const TermianlConfig terminal = m_env->terminalConfig.value();
    m_localTerminalUserId = (shortName == QLatin1String("tr") && terminal.is_master) ? 0 : terminal.user_id;

    m_server = new QWebSocketServer(QStringLiteral("PeerServer"), QWebSocketServer::NonSecureMode, this);
    bool listening = false;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (m_server->listen(m_listenAddress, m_port)) {
            listening = true;
            break;
        }
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=try port=" << m_port << " status=busy");
        ++m_port;
    }
    if (!listening) {
        NV_LOG_CRITICAL("[SYNC][WEBSOCKET] status=error atemt=" << kPortAttempts);
        m_server->deleteLater();
        m_server = nullptr;
        return;
    }
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] status=listening port=" << m_port);
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketPeer::onNewConnection);
    m_beacon = new WebSocketBeacon(m_discoveryPort, m_port, this);
    // A terminal that started again finds the others (and is found) anew.
    m_beacon->setRepeatInterval(m_pingTimer.interval());
    if (m_interfaces)
        m_beacon->setInterfaces(*m_interfaces);
    connect(m_beacon, &WebSocketBeacon::peerDiscovered, this, &WebSocketPeer::onPeerDiscovered);
    m_beacon->start();
    m_pingTimer.start();
}

void WebSocketPeer::stop()
{
    m_reconnectTimer.stop();
    m_reconnectTargets.clear();
    m_pingTimer.stop();
    disconnect(&m_env->syncModel, nullptr, this, nullptr);
    if (m_beacon) {
        // run() makes a new one.
        m_beacon->stop();
        m_beacon->deleteLater();
        m_beacon = nullptr;
    }
    if (!m_server)
        return;
    QList<QWebSocket *> sockets;
    for (const PeerInfo &peer : std::as_const(m_peers))
        sockets << peer.socket;
    sockets << m_clients.values() << m_pendingSockets.keys();
    for (QWebSocket *socket : std::as_const(sockets)) {
        detachLink(socket);
        socket->disconnect();
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        socket->deleteLater();
    }
    m_peers.clear();
    for (const QString &device : m_clients.keys())
        m_deviceFeed.unlinked(device);
    m_clients.clear();
    m_links.clear();
    m_catchUp.clear();
    m_pendingSockets.clear();
    m_dialledPorts.clear();
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

bool WebSocketPeer::sendText(QWebSocket *socket, const QString &text)
{
    if (!socket)
        return false;
    const QSharedPointer<Link> link = m_links.value(socket);
    // An "initDB" answer on its way is not the excess: only what queues
    // behind it counts.
    const qint64 unsent = socket->bytesToWrite() - (link ? answerLeft(socket, *link) : 0);
    const qint64 size = text.size();
    bool over = unsent >= m_maxUnsentBytes;
    if (!over && totalUnsent() + size > m_maxTotalUnsentBytes) {
        // The links together hold the bound: a link holding more than its
        // share goes, the others still get their messages.
        const qint64 share = m_maxTotalUnsentBytes / qMax(1, linkCount());
        over = unsent + size > share;
    }
    if (over) {
        // A link that takes nothing must not hold the terminal's memory.
        m_refusals.refuse("unsent-bytes", socket->peerAddress().toString(),
                          link ? link->id
                               : socket->peerAddress().toString() + QLatin1Char(':')
                                   + QString::number(socket->peerPort()));
        closeLater(socket, true);
        return false;
    }
    const qint64 before = socket->bytesToWrite();
    socket->sendTextMessage(text);
    if (link) {
        const qint64 written = socket->bytesToWrite() - before;
        link->largestSent = qMax(link->largestSent, written);
        if (link->answer)
            link->behind += written;
    }
    return true;
}

void WebSocketPeer::feedDevice(const QString &device, const QString &text)
{
    QWebSocket *socket = m_clients.value(device);
    const QSharedPointer<Link> link = m_links.value(socket);
    if (!link) {
        sendText(socket, text);
        return;
    }
    if (link->overrun)
        return;
    link->backlog.enqueue(text);
    link->backlogSize += text.size();
    feedLink(socket, *link);
    if (link->backlogSize > m_maxDeviceBacklog) {
        // A device that has stopped taking must not hold the terminal's
        // memory for good.
        NV_LOG_REPEATED(m_linkWarnings, QStringLiteral("device-backlog/") + socket->peerAddress().toString(),
                        "[SYNC][WEBSOCKET] op=handToDevices status=closing reason=device-backlog id="
                            << RepeatedLog::nameOf(device) << " size=" << link->backlogSize
                            << " max=" << m_maxDeviceBacklog);
        link->overrun = true;
        link->backlog.clear();
        link->backlogSize = 0;
        closeLater(socket, true);
    }
}

void WebSocketPeer::feedLink(QWebSocket *socket, Link &link)
{
    // Written behind the answer the link may be draining, which itself is
    // not counted: a device takes its tables whole, then what followed them.
    if (link.feeding)
        return;
    link.feeding = true;
    while (!link.backlog.isEmpty() && !link.overrun
           && socket->bytesToWrite() - answerLeft(socket, link) < m_feedPaceBytes) {
        const QString text = link.backlog.dequeue();
        link.backlogSize -= text.size();
        if (!sendText(socket, text)) {
            link.overrun = true;
            link.backlog.clear();
            link.backlogSize = 0;
        }
    }
    link.feeding = false;
}

qint64 WebSocketPeer::totalUnsent() const
{
    qint64 total = 0;
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
        total += it.key()->bytesToWrite() - answerLeft(it.key(), **it);
    for (auto it = m_pendingSockets.cbegin(); it != m_pendingSockets.cend(); ++it)
        total += it.key()->bytesToWrite();
    return total;
}

qint64 WebSocketPeer::answerLeft(QWebSocket *socket, Link &link) const
{
    if (!link.answer)
        return 0;
    const qint64 left = socket->bytesToWrite() - link.behind;
    if (left > 0)
        return left;
    // Drained: the text goes once no link holds it. The rest of the answer
    // on its way (the kernels' buffers) is taken before the next pong can
    // come: the pings count from here.
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=initDB status=sent id=" << link.id << " bytes=" << link.answer->size);
    link.answer.reset();
    link.behind = 0;
    link.liveness.restart();
    return 0;
}

bool WebSocketPeer::isSendingInitDb(const QString &id) const
{
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if ((*it)->id == id)
            return answerLeft(it.key(), **it) > 0;
    }
    return false;
}

void WebSocketPeer::sendInitDbAnswer(const InitDbAnswer &answer, const QString &to)
{
    QWebSocket *socket = m_clients.value(to);
    const QSharedPointer<Link> link = m_links.value(socket);
    if (!socket || !link || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QTcpSocket *tcp = link->reading->tcpSocket();
    const qint64 before = socket->bytesToWrite();
    if (tcp && tcp->state() == QAbstractSocket::ConnectedState) {
        // One text frame written as it is: its text was made on a worker,
        // and the TCP socket takes the shared bytes without copying them.
        // Nothing else writes to the socket between these three writes.
        tcp->write(textFrameHeader(answer.size()) + answer.head);
        if (answer.shared && !answer.shared->payload.isEmpty())
            tcp->write(answer.shared->payload);
        tcp->write(answer.tail);
    } else {
        socket->sendTextMessage(QString::fromUtf8(answer.text()));
    }
    link->answer = answer.shared;
    link->behind = 0;
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=initDB status=sending id=" << to << " bytes=" << answer.size()
                                                                  << " queued-before=" << before
                                                                  << " replay=" << answer.replay.size());
    // What the device missed before it linked follows its answer, ahead of
    // what was handed to it since it linked.
    for (auto text = answer.replay.crbegin(); text != answer.replay.crend(); ++text) {
        link->backlog.prepend(*text);
        link->backlogSize += text->size();
    }
    feedLink(socket, *link);
}

void WebSocketPeer::refuseInitDb(const QString &to, qint64 size, qint64 bound)
{
    QWebSocket *socket = m_clients.value(to);
    NV_LOG_REPEATED(m_initDbRefusals, QStringLiteral("initDB/answer-too-large"),
                    "[SYNC][WEBSOCKET] op=initDB status=refused reason=answer-too-large id="
                        << TextExcerpt::of(to, TextExcerpt::idLimit) << " size=" << size << " max=" << bound);
    if (!socket)
        return;
    // A device takes 1009 on its awaited answer as an answer too large,
    // and asks again only after its wait.
    const QString reason = QStringLiteral("initDB answer of %1 bytes is over %2").arg(size).arg(bound);
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<QWebSocket>(socket), reason] {
            if (!guard)
                return;
            if (const QSharedPointer<Link> found = m_links.value(guard))
                found->reading->release();
            guard->close(QWebSocketProtocol::CloseCodeTooMuchData, reason);
        },
        Qt::QueuedConnection);
}

void WebSocketPeer::handLateRows(const QJsonObject &changes, const QString &from)
{
    if (!m_deviceFeed.wanted())
        return;
    feedDevices(changes, from);
}

void WebSocketPeer::handToDevices(const QJsonObject &changes)
{
    if (!m_server || changes.isEmpty() || !m_deviceFeed.wanted())
        return;
    feedDevices(changes, QString());
}

void WebSocketPeer::feedDevices(const QJsonObject &data, const QString &from)
{
    // A set can be a whole kitchen: its texts are written on the feed's
    // worker and each is handed out from here as soon as it is written,
    // still after the set's commit, so above every mark taken before that.
    const std::shared_ptr<OwnerLink> link = m_poolLink;
    ++m_feedJobs;
    poolRun(&m_feedWriter, [link, this, data, from, peerId = m_taskBuilder.peerId()] {
        DeviceFeed::write(data, peerId, [&](QString text) {
            link->post([this, text = std::move(text), from] { m_deviceFeed.hand(text, from); });
        });
        link->post([this] { --m_feedJobs; });
    });
}

void WebSocketPeer::handWhole(const QString &text, const QString &from)
{
    if (m_feedJobs == 0) {
        m_deviceFeed.hand(text, from);
        return;
    }
    // The single writer keeps the order: the text comes back behind the
    // texts of the sets given it before.
    const std::shared_ptr<OwnerLink> link = m_poolLink;
    ++m_feedJobs;
    poolRun(&m_feedWriter, [link, this, text, from] {
        link->post([this, text, from] {
            --m_feedJobs;
            m_deviceFeed.hand(text, from);
        });
    });
}

void WebSocketPeer::closeLater(QWebSocket *socket, bool abort)
{
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<QWebSocket>(socket), abort] {
            if (!guard)
                return;
            // A paused link reports its closing like any other.
            if (const QSharedPointer<Link> link = m_links.value(guard))
                link->reading->release();
            if (abort)
                guard->abort();
            else
                guard->close(QWebSocketProtocol::CloseCodeNormal, QString());
        },
        Qt::QueuedConnection);
}

void WebSocketPeer::boundIncoming(QWebSocket *socket, qsizetype bound)
{
    socket->setMaxAllowedIncomingFrameSize(quint64(bound));
    socket->setMaxAllowedIncomingMessageSize(quint64(bound));
}

void WebSocketPeer::setFrameSizes(QWebSocket *socket)
{
    // Until it says who it is, a link is read up to a handshake's bound
    // (attachLink() gives it the whole bound).
    boundIncoming(socket, PeerHandshake::maxFrameBytes);
    // A text split into several frames may split a character between two,
    // and the receiving socket then refuses the whole message (1007): a
    // device's whole tables or a set of rows in Russian would never arrive.
    socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
}

int WebSocketPeer::linkCount() const
{
    return int(m_pendingSockets.size() + m_peers.size() + m_clients.size());
}

void WebSocketPeer::sendJson(const QJsonObject &obj, const QString &to)
{
    if (to.isEmpty())
        return;
    const QString text = compact(obj);
    if (const auto peer = m_peers.constFind(to); peer != m_peers.constEnd())
        sendText(peer->socket, text);
    else if (const auto client = m_clients.constFind(to); client != m_clients.constEnd())
        sendText(*client, text);
}

QPair<quint16, quint16> WebSocketPeer::peerLinkPorts(const QString &id) const
{
    const auto peer = m_peers.constFind(id);
    if (peer == m_peers.constEnd() || !peer->socket)
        return {0, 0};
    return {peer->socket->localPort(), peer->socket->peerPort()};
}

// --- Links and handshakes -------------------------------------------------

void WebSocketPeer::addPending(QWebSocket *socket, const QString &host)
{
    m_pendingSockets.insert(socket, host);
    // A link that never says who it is does not stay open. The timer is the
    // link's child and goes with it: a link that comes and goes at once
    // leaves nothing waiting for a ping cycle.
    auto *unnamed = new QTimer(socket);
    unnamed->setSingleShot(true);
    connect(unnamed, &QTimer::timeout, this, [this, socket] {
        if (m_pendingSockets.contains(socket))
            socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    });
    unnamed->start(m_pingTimer.interval());
}

void WebSocketPeer::onNewConnection()
{
    if (!m_server)
        return;
    QWebSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    setFrameSizes(socket);
    if (linkCount() >= maxLinks) {
        m_refusals.refuse("links", socket->peerAddress().toString(), QStringLiteral("server"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    addPending(socket, socket->peerAddress().toString());
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketPeer::onHandshakeReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onPeerDisconnected);
}

std::optional<PeerHandshake> WebSocketPeer::handshakeOf(QWebSocket *socket, const QString &message)
{
    if (!socket || tooLarge(message, m_frameWarnings))
        return std::nullopt;
    PeerHandshake::Refusal refusal = PeerHandshake::Refusal::None;
    std::optional<PeerHandshake> handshake = PeerHandshake::read(message, &refusal);
    if (refusal != PeerHandshake::Refusal::None) {
        refuseHandshake(socket, PeerHandshake::reasonOf(refusal), message.size());
        return std::nullopt;
    }
    if (handshake && handshake->from == m_localId) {
        // This terminal reached itself: no link to itself.
        closeDuplicate(socket);
        return std::nullopt;
    }
    return handshake;
}

void WebSocketPeer::onHandshakeReceived(QString message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    const std::optional<PeerHandshake> handshake = handshakeOf(socket, message);
    if (!handshake)
        return;
    m_pendingSockets.remove(socket);
    if (handshake->isClient()) {
        registerClient(socket, handshake->from, handshake->terminalName, handshake->longName);
        return;
    }
    if (m_peers.contains(handshake->from)) {
        if (settleSecondLink(socket, handshake->from, handshake->run))
            sendHandshake(socket);
        return;
    }
    registerPeer(socket, handshake->from, handshake->terminalUserId, handshake->terminalName, handshake->longName,
                 handshake->run);
    // A link dialled in shows only the other side's outgoing address, and
    // its handshake proves nothing about where it listens: it is dialled
    // again only where a dial of this node reached it as a terminal. One
    // that only ever dialled in is not dialled back (it dials again itself,
    // and its beacon finds it anew), so a stranger that introduces itself
    // under ever new ids leaves nothing behind once it goes.
    if (m_peers.contains(handshake->from)) {
        if (const auto reached = m_dialledAt.constFind(handshake->from); reached != m_dialledAt.constEnd())
            m_peers[handshake->from].relink = *reached;
    }
    sendHandshake(socket);
}

bool WebSocketPeer::settleSecondLink(QWebSocket *socket, const QString &id, const QString &run)
{
    PeerInfo &peer = m_peers[id];
    QWebSocket *kept = peer.socket;
    // Both ends keep the link that the terminal whose id sorts first
    // dialled; of two links of the same side the registered one stays.
    const bool firstDials = m_localId < id;
    const bool newPreferred = dialledHere(socket) == firstDials;
    const bool keptPreferred = dialledHere(kept) == firstDials;
    if (!newPreferred || keptPreferred) {
        // A terminal that dialled here learns whom its dial reached before
        // the link closes, so that it dials this terminal again once lost.
        if (!dialledHere(socket))
            sendHandshake(socket);
        closeDuplicate(socket);
        return false;
    }
    m_pendingSockets.remove(socket);
    peer.socket = socket;
    peer.run = run;
    attachLink(socket, id, false);
    closeDuplicate(kept);
    NV_LOG_INFO("[SYNC][WEBSOCKET] op=link_replaced type=peer id=" << id << " dialled_here="
                                                                    << (dialledHere(socket) ? "true" : "false"));
    // What went on the closed link may be lost: the catch-up goes again
    // from its last answered batch.
    startCatchUp(id);
    return true;
}

void WebSocketPeer::closeDuplicate(QWebSocket *socket)
{
    detachLink(socket);
    m_pendingSockets.remove(socket);
    m_dialledPorts.remove(socket);
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    socket->deleteLater();
}

void WebSocketPeer::refuseHandshake(QWebSocket *socket, const char *reason, qint64 size)
{
    // Counted by its cause and the link's address: nothing of what the
    // sender wrote is kept or logged.
    m_refusals.refuse(reason, socket->peerAddress().toString(), QString(),
                      QStringLiteral("size=%1 max=%2").arg(size).arg(PeerHandshake::maxFrameBytes));
    m_pendingSockets.remove(socket);
    m_dialledPorts.remove(socket);
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("handshake past its bound"));
    socket->deleteLater();
}

void WebSocketPeer::onPeerDiscovered(QString host, ushort wsPort)
{
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.socket && peer.socket->peerAddress().toString() == host)
            return;
    }
    for (const QString &pendingHost : std::as_const(m_pendingSockets)) {
        if (pendingHost == host)
            return;
    }
    connectToPeer(host, wsPort);
}

void WebSocketPeer::connectToPeer(const QString &host, quint16 port)
{
    if (linkCount() >= maxLinks) {
        m_refusals.refuse("links", host, host);
        return;
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    setFrameSizes(socket);
    addPending(socket, host);
    m_dialledPorts.insert(socket, port);
    connect(socket, &QWebSocket::connected, this, &WebSocketPeer::onOutgoingConnected);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketPeer::onOutgoingError);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onPeerDisconnected);
    socket->open(QUrl(QStringLiteral("ws://%1:%2").arg(host).arg(port)));
}

void WebSocketPeer::onOutgoingConnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    disconnect(socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketPeer::onOutgoingHandshakeReceived);
    sendHandshake(socket);
}

void WebSocketPeer::onOutgoingHandshakeReceived(QString message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    const std::optional<PeerHandshake> handshake = handshakeOf(socket, message);
    if (!handshake)
        return;
    const QString host = m_pendingSockets.value(socket);
    const quint16 dialled = m_dialledPorts.value(socket, m_port);
    if (!host.isEmpty()) {
        if (m_dialledAt.size() >= kDialledAddresses && !m_dialledAt.contains(handshake->from))
            m_dialledAt.clear();
        m_dialledAt.insert(handshake->from, ReconnectInfo{host, dialled});
    }
    if (m_peers.contains(handshake->from)) {
        settleSecondLink(socket, handshake->from, handshake->run);
    } else {
        m_pendingSockets.remove(socket);
        registerPeer(socket, handshake->from, handshake->terminalUserId, handshake->terminalName,
                     handshake->longName, handshake->run);
    }
    // The dial reached the terminal here, whichever link of the pair stays:
    // once lost it is dialled again here (a link it dialled in tells
    // nothing of where it listens, and it may never dial again itself).
    // Set after registering: the election that registering runs does not
    // read it.
    if (!host.isEmpty() && m_peers.contains(handshake->from))
        m_peers[handshake->from].relink = {host, dialled};
}

void WebSocketPeer::sendHandshake(QWebSocket *socket)
{
    sendText(socket, compact(PeerHandshake::nodeHandshake(m_env, m_localTerminalUserId, m_run)));
}

void WebSocketPeer::registerPeer(QWebSocket *socket, const QString &id, int terminalUserId,
                                 const QString &terminalName, const QString &longName, const QString &run)
{
    m_reconnectTargets.remove(id);
    PeerInfo info;
    info.socket = socket;
    info.run = run;
    info.terminalUserId = terminalUserId;
    info.device.name = terminalName;
    info.device.uuid = id;
    info.device.type = longName;
    info.device.terminal_user_id = terminalUserId;
    info.device.last_heartbeat = nowSeconds();
    info.device.is_master = false;
    info.device.online = true;
    m_peers.insert(id, info);
    NV_LOG_INFO("[SYNC][WEBSOCKET] op=registered type=peer id=" << id << "terminalUserId=" << terminalUserId
                                                                << "total=" << m_peers.size());
    attachLink(socket, id, false);

    Q_EMIT heartbitDevice(info.device);
    recalculateMaster();
    Q_EMIT connectedChanged();
    startCatchUp(id);
}

void WebSocketPeer::attachLink(QWebSocket *socket, const QString &id, bool device)
{
    auto link = QSharedPointer<Link>::create();
    link->id = id;
    link->device = device;
    link->serial = ++m_linkSerial;
    link->reading = std::make_unique<LinkReading>(socket, dialledHere(socket) ? nullptr : m_server);
    m_links.insert(socket, link);
    // Introduced: its messages are read up to the whole bound from the next
    // frame on.
    boundIncoming(socket, maxFrameSize);
    // What the link takes and sends keeps it alive. An "initDB" answer that
    // has drained is let go as soon as it has, and a device's backlog goes
    // on as its link takes it.
    const auto found = [this, socket, serial = link->serial]() -> Link * {
        const QSharedPointer<Link> record = m_links.value(socket);
        return record && record->serial == serial ? record.data() : nullptr;
    };
    const auto written = [this, socket, found](qint64 bytes) {
        Link *record = found();
        if (!record)
            return;
        record->liveness.written(bytes);
        if (!record->device)
            return;
        if (record->answer)
            answerLeft(socket, *record);
        feedLink(socket, *record);
    };
    const auto received = [found] {
        if (Link *record = found())
            record->liveness.received();
    };
    disconnect(socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketPeer::onIncomingMessage, Qt::UniqueConnection);
    if (QTcpSocket *tcp = link->reading->tcpSocket()) {
        connect(tcp, &QTcpSocket::bytesWritten, this, written);
        connect(tcp, &QTcpSocket::readyRead, this, received);
    } else {
        connect(socket, &QWebSocket::bytesWritten, this, written);
        connect(socket, &QWebSocket::textMessageReceived, this, received);
    }
    connect(socket, &QWebSocket::pong, this, [found](quint64, const QByteArray &) {
        if (Link *record = found())
            record->liveness.ponged();
    });
}

void WebSocketPeer::detachLink(QWebSocket *socket)
{
    const QSharedPointer<Link> link = m_links.take(socket);
    if (!link)
        return;
    link->reading->release();
    link->held.clear();
    link->backlog.clear();
    link->backlogSize = 0;
}

void WebSocketPeer::noteTooLarge(QWebSocket *socket)
{
    const QSharedPointer<Link> link = m_links.value(socket);
    if (!link || socket->closeCode() != QWebSocketProtocol::CloseCodeTooMuchData)
        return;
    const QString address = socket->peerAddress().toString();
    NV_LOG_REPEATED(m_linkWarnings, QStringLiteral("closed/too-large/") + address,
                    "[SYNC][WEBSOCKET] op=disconnected status=closed reason=message-too-large code="
                        << int(socket->closeCode())
                        << " close_reason=" << TextExcerpt::of(socket->closeReason(), TextExcerpt::idLimit)
                        << " id=" << RepeatedLog::nameOf(link->id) << " address=" << address
                        << " largest_sent=" << link->largestSent << " max=" << maxFrameSize);
}

void WebSocketPeer::registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                                   const QString &longName)
{
    if (QWebSocket *old = m_clients.value(id)) {
        // The device linked again (its Wi-Fi came back): one link per
        // device, the new one.
        NV_LOG_INFO("[SYNC][WEBSOCKET] op=link_replaced type=client id=" << id);
        closeDuplicate(old);
        m_clients.remove(id);
        m_deviceFeed.unlinked(id);
    } else if (m_clients.size() >= m_maxDeviceLinks) {
        // The other places stay for terminals.
        m_refusals.refuse("device-links", socket->peerAddress().toString(), id);
        closeDuplicate(socket);
        return;
    }
    m_clients.insert(id, socket);
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=registered type=client id=" << id << "total=" << m_clients.size());
    LocalDevice device;
    device.name = terminalName;
    device.uuid = id;
    device.type = longName;
    device.terminal_user_id = -1;
    device.last_heartbeat = nowSeconds();
    device.is_master = false;
    device.online = true;
    Q_EMIT heartbitDevice(device);

    attachLink(socket, id, true);
    // The answers to the device's commands wait behind what the system
    // holds for the link: left to grow, seconds of a slow link.
    if (QTcpSocket *tcp = m_links.value(socket)->reading->tcpSocket())
        tcp->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, deviceSendBufferBytes);
    m_deviceFeed.linked(id);
    disconnect(socket, &QWebSocket::disconnected, nullptr, nullptr);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onClientDisconnected);
}

// --- Routing ---------------------------------------------------------------

bool WebSocketPeer::firstSighting(const QString &requestId)
{
    if (m_seenSyncIds.contains(requestId))
        return false;
    m_seenSyncIds.insert(requestId);
    m_seenSyncOrder.enqueue(requestId);
    while (m_seenSyncOrder.size() > kSeenSyncIds)
        m_seenSyncIds.remove(m_seenSyncOrder.dequeue());
    return true;
}

void WebSocketPeer::onIncomingMessage(QString message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    const QSharedPointer<Link> link = m_links.value(socket);
    // Only registered links are heard (a replaced link is not).
    if (!link)
        return;
    // The rest of what the socket held when the link paused waits its turn.
    if (link->reading->isPaused() || !link->held.isEmpty()) {
        link->held.enqueue(message);
        return;
    }
    handleFrame(socket, link, message);
}

void WebSocketPeer::handleFrame(QWebSocket *socket, const QSharedPointer<Link> &link, const QString &message)
{
    if (tooLarge(message, m_frameWarnings))
        return;
    // Parsed here only: the dispatcher is handed the object.
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    const QString from = object.value(QLatin1String("from")).toString();
    if (from == m_localId)
        return;
    const QString type = object.value(QLatin1String("type")).toString();
    const QString cmd = object.value(QLatin1String("cmd")).toString();
    if (cmd == QLatin1String("heartbeat"))
        return;

    if (type == QLatin1String("response")) {
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] response received, request_id=" << object.value(QLatin1String("request_id")).toString()
                                                                        << "cmd=" << cmd);
        const QString to = object.value(QLatin1String("to")).toString();
        if (to == m_localId) {
            // A terminal's answer to a set lets go of the rows kept for it.
            if (!link->device)
                m_catchUp.answeredBy(from, object.value(QLatin1String("request_id")).toString());
            m_ioHandler.handleObject(object, nullptr, socket->peerAddress().toString());
        }
        if (const auto peer = m_peers.constFind(to); peer != m_peers.constEnd() && peer->socket != socket)
            sendText(peer->socket, message);
        return;
    }
    if (type != QLatin1String("request"))
        return;

    // A device speaks only for itself: its requests carry the id it linked
    // with (so that what it may ask at once is counted per link).
    if (link->device && from != link->id) {
        m_refusals.refuse("foreign-from", socket->peerAddress().toString(), link->id);
        return;
    }
    const bool isSync = cmd == QLatin1String("sync");
    // A change set that went round the mesh and came back is applied,
    // answered and relayed once only.
    if (isSync && !firstSighting(object.value(QLatin1String("request_id")).toString()))
        return;
    WebSocketIOHandler::SyncTaken taken;
    if (m_ioHandler.handleObject(object, &taken, socket->peerAddress().toString())) {
        // Counted until applied; counted down from the event loop.
        const qint64 bytes = message.size();
        ++link->applying;
        link->applyingBytes += bytes;
        // The devices get the set once it is stored here (a set the database
        // could not take yet goes when it has), as it was applied: the bytes
        // received, or, when rows were taken out, the rest.
        QString stored = message;
        if (taken.trimmed) {
            QJsonObject request = object;
            QJsonObject payload = request.value(QLatin1String("payload")).toObject();
            payload.insert(QLatin1String("data"), taken.accepted);
            request.insert(QLatin1String("payload"), payload);
            stored = compact(request);
        }
        // A set too large for one device text goes in several.
        QJsonObject storedData;
        if (!DeviceFeed::fitsWhole(stored)) {
            storedData = taken.trimmed ? taken.accepted
                                       : object.value(QLatin1String("payload")).toObject().value(QLatin1String("data")).toObject();
            stored.clear();
        }
        whenFinished(taken.done, [owner = m_poolLink, this, socket, serial = link->serial, bytes, stored,
                                  storedData, from](const QFuture<void> &done) {
            const bool kept = !done.isCanceled();
            owner->post([this, socket, serial, bytes, stored, storedData, from, kept] {
                linkApplied(socket, serial, bytes);
                if (!kept)
                    return;
                if (stored.isEmpty())
                    feedDevices(storedData, from);
                else
                    handWhole(stored, from);
            });
        });
        followLink(socket, link);
    }
    if (!isSync || !m_iAmMaster)
        return;
    // The bytes received go on, unless the applier took columns out: then
    // the set with its tables' columns. Rows dated ahead go on too: each
    // terminal judges them by its own clock, and a terminal that hears the
    // set from the sender and from here takes the first copy only, so both
    // copies must carry the same rows.
    QString relayed = message;
    if (taken.relayed) {
        QJsonObject request = object;
        QJsonObject payload = request.value(QLatin1String("payload")).toObject();
        payload.insert(QLatin1String("data"), *taken.relayed);
        request.insert(QLatin1String("payload"), payload);
        // Fewer columns than the set received, which a peer took; but
        // written anew (numbers in full), it may have grown past it. The
        // terminals take it from its sender, or in their catch-up.
        const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
        if (bytes.size() > maxFrameSize) {
            NV_LOG_REPEATED(m_frameWarnings, QStringLiteral("relay/too-large"),
                            "[SYNC][WEBSOCKET] op=relay status=set-aside reason=too-large size="
                                << bytes.size() << " max=" << maxFrameSize);
            return;
        }
        relayed = QString::fromUtf8(bytes);
    }
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.socket != socket)
            sendText(peer.socket, relayed);
    }
}

void WebSocketPeer::linkApplied(QWebSocket *socket, quint64 serial, qint64 bytes)
{
    const QSharedPointer<Link> link = m_links.value(socket);
    // The link has gone (or another took its socket's place).
    if (!link || link->serial != serial)
        return;
    --link->applying;
    link->applyingBytes -= bytes;
    followLink(socket, link);
}

void WebSocketPeer::followLink(QWebSocket *socket, const QSharedPointer<Link> &link)
{
    LinkReading &reading = *link->reading;
    const bool over = link->applying >= m_maxApplyingSets || link->applyingBytes >= m_maxApplyingBytes;
    if (over) {
        if (reading.isPaused())
            return;
        if (!reading.canPause()) {
            // No pause for this link: it may not hold more.
            m_refusals.refuse("applying", socket->peerAddress().toString(), link->id);
            closeLater(socket, true);
            return;
        }
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=reading status=paused id=" << link->id << " sets=" << link->applying
                                                                      << " bytes=" << link->applyingBytes);
        reading.pause();
        return;
    }
    if (!reading.isPaused())
        return;
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=reading status=resumed id=" << link->id << " held=" << link->held.size());
    reading.release();
    // What was read while paused goes first, in its order; one of them may
    // pause the link again.
    while (!reading.isPaused() && !link->held.isEmpty() && m_links.value(socket) == link)
        handleFrame(socket, link, link->held.dequeue());
    if (m_links.value(socket) == link) {
        reading.readOn();
        // Its writes went unreported while paused.
        if (m_links.value(socket) == link)
            feedLink(socket, *link);
    }
}

// --- Election, liveness, re-linking ----------------------------------------

void WebSocketPeer::recalculateMaster()
{
    int winning = m_localTerminalUserId;
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.terminalUserId >= 0 && peer.terminalUserId < winning)
            winning = peer.terminalUserId;
    }
    const bool newMaster = winning == m_localTerminalUserId;
    if (newMaster == m_iAmMaster)
        return;
    m_iAmMaster = newMaster;
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=master_changed is_master=" << (m_iAmMaster ? "true" : "false")
                                                                  << " localTerminalUserId=" << m_localTerminalUserId
                                                                  << " winningId=" << winning);
    m_ioHandler.setHttpSyncEnabled(m_iAmMaster);
    Q_EMIT masterChanged(m_iAmMaster);
    for (PeerInfo &peer : m_peers) {
        peer.device.is_master = peer.terminalUserId == winning;
        peer.device.last_heartbeat = nowSeconds();
        Q_EMIT heartbitDevice(peer.device);
    }
}

void WebSocketPeer::pingAllPeers()
{
    QList<QWebSocket *> closing;
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        Link &link = **it;
        // A paused link's pongs wait unread with its frames.
        if (link.reading->isPaused())
            continue;
        // A link taking what it was sent is alive however long its pong
        // waits behind it (a device's "initDB" answer, its texts, a large
        // set for a terminal). No ping is queued behind an answer.
        const bool answering = answerLeft(it.key(), link) > 0;
        const QTcpSocket *tcp = link.reading->tcpSocket();
        if (link.liveness.cycle(it.key()->bytesToWrite(), tcp ? tcp->socketDescriptor() : -1)) {
            if (!answering)
                it.key()->ping(QByteArray());
        } else if (answering) {
            NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=ping id=" << link.id << " status=closing reason=answer-stalled");
            closing << it.key();
        } else {
            NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=ping id=" << link.id << "status=closing");
            closing << it.key();
        }
    }
    for (QWebSocket *socket : std::as_const(closing)) {
        // A closing frame queued behind what the link no longer takes would
        // never leave, nor the link go.
        if (socket->bytesToWrite() > 0)
            closeLater(socket, true);
        else
            socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

void WebSocketPeer::onPeerDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    if (m_pendingSockets.remove(socket) && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        // Its first frame passed a handshake's bound: closed before it was
        // read.
        m_refusals.refuse(PeerHandshake::reasonOf(PeerHandshake::Refusal::Size), socket->peerAddress().toString(),
                          QString(), QStringLiteral("max=%1").arg(PeerHandshake::maxFrameBytes));
    }
    m_dialledPorts.remove(socket);
    noteTooLarge(socket);
    detachLink(socket);
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->socket != socket)
            continue;
        const QString id = it.key();
        NV_LOG_INFO("[SYNC][WEBSOCKET] op=disconnected type=peer id=" << id << "terminalUserId=" << it->terminalUserId);
        Q_EMIT deviceDisconnected(id);
        {
            // The rows announced and not sent yet are held for it too.
            QList<Sync> unsent;
            {
                QMutexLocker lock(&m_pendingSyncsMutex);
                unsent = m_pendingSyncs;
            }
            m_catchUp.stop(id, unsent);
        }
        // Master or not, the lost peer is dialled again where it was last
        // reached: a pair that waits for the other side may wait for good.
        if (!it->relink.host.isEmpty() && it->relink.port != 0) {
            ReconnectInfo target = it->relink;
            target.wait = 0;
            target.attempts = 0;
            target.lostAt = QDateTime::currentMSecsSinceEpoch();
            target.warned = false;
            keepRelinkTarget(id, target);
            if (!m_reconnectTimer.isActive())
                m_reconnectTimer.start();
            NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=schedule_reconnect id=" << id << " host=" << it->relink.host
                                                                       << " port=" << it->relink.port);
        }
        m_peers.erase(it);
        break;
    }
    socket->deleteLater();
    recalculateMaster();
    if (!isConnect()) {
        clearPendingSyncRequests();
        Q_EMIT connectedChanged();
    }
}

void WebSocketPeer::onClientDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    noteTooLarge(socket);
    detachLink(socket);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (*it != socket)
            continue;
        const QString id = it.key();
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=disconnected type=client id=" << id);
        Q_EMIT deviceDisconnected(id);
        m_clients.erase(it);
        m_deviceFeed.unlinked(id);
        break;
    }
    socket->deleteLater();
}

void WebSocketPeer::onOutgoingError(QAbstractSocket::SocketError err)
{
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=error error=" << err);
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    m_pendingSockets.remove(socket);
    m_dialledPorts.remove(socket);
    socket->deleteLater();
}

void WebSocketPeer::keepRelinkTarget(const QString &id, const ReconnectInfo &target)
{
    m_reconnectTargets.remove(id);
    // The list is bounded: beyond it the terminal apart the longest goes
    // (its beacon still finds it, and it dials this node itself).
    while (!m_reconnectTargets.isEmpty() && m_reconnectTargets.size() >= m_maxRelinkTargets) {
        auto oldest = m_reconnectTargets.begin();
        for (auto it = m_reconnectTargets.begin(); it != m_reconnectTargets.end(); ++it) {
            if (it->lostAt < oldest->lostAt)
                oldest = it;
        }
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=forget_reconnect host=" << oldest->host << " port=" << oldest->port);
        m_reconnectTargets.erase(oldest);
    }
    if (m_maxRelinkTargets > 0)
        m_reconnectTargets.insert(id, target);
}

void WebSocketPeer::tryReconnect()
{
    if (m_reconnectTargets.isEmpty()) {
        m_reconnectTimer.stop();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList ids = m_reconnectTargets.keys();
    for (const QString &id : ids) {
        if (m_peers.contains(id))
            continue;
        ReconnectInfo &target = m_reconnectTargets[id];
        if (!target.warned && now - target.lostAt > m_pingTimer.interval()) {
            target.warned = true;
            NV_LOG_REPEATED(m_linkWarnings, QStringLiteral("apart/") + target.host,
                            "[SYNC][WEBSOCKET] op=apart id=" << RepeatedLog::nameOf(id) << " host=" << target.host
                                                             << " port=" << target.port
                                                             << " seconds=" << (now - target.lostAt) / 1000);
        }
        if (target.wait > 0) {
            --target.wait;
            continue;
        }
        bool opening = false;
        for (const QString &host : std::as_const(m_pendingSockets))
            opening = opening || host == target.host;
        if (opening)
            continue;
        // 1, 2, 4, then every 6 re-link intervals.
        target.wait = qMin((1 << qMin(target.attempts, 4)) - 1, kMostRelinkTicks - 1);
        ++target.attempts;
        NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=reconnect id=" << id << " host=" << target.host << " port=" << target.port);
        connectToPeer(target.host, target.port);
    }
    for (auto it = m_reconnectTargets.begin(); it != m_reconnectTargets.end();) {
        if (m_peers.contains(it.key()))
            it = m_reconnectTargets.erase(it);
        else
            ++it;
    }
    if (m_reconnectTargets.isEmpty())
        m_reconnectTimer.stop();
}

// --- Publishing -------------------------------------------------------------

void WebSocketPeer::publish(QList<Sync> syncs)
{
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        m_pendingSyncs.append(syncs);
    }
    // A terminal catching up takes them in its catch-up's batches.
    m_catchUp.announced(syncs);
    // The batch's first row starts the timer and later ones do not, so a
    // steady stream of changes still leaves in batches.
    if (!m_debounceTimer.isActive())
        m_debounceTimer.start();
}

void WebSocketPeer::debouncePublish()
{
    QList<Sync> taken;
    bool more = false;
    bool setAside = false;
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        const bool pending = !m_pendingSyncs.isEmpty();
        taken = takeSet(m_pendingSyncs);
        more = !m_pendingSyncs.isEmpty();
        setAside = pending && taken.isEmpty();
    }
    if (setAside)
        return;
    // The rest leaves with the next batch.
    if (more && !m_debounceTimer.isActive())
        m_debounceTimer.start();
    QList<QString> uuids;
    const QJsonObject request = m_taskBuilder.syncTask(taken, &uuids);
    rememberBatch(request.value(QLatin1String("request_id")).toString(), uuids);
    dispatchSync(request, taken);
}

void WebSocketPeer::rememberBatch(const QString &requestId, const QList<QString> &uuids)
{
    if (!m_pendingSyncRequests.contains(requestId))
        m_pendingSyncOrder.enqueue(requestId);
    m_pendingSyncRequests.insert(requestId, uuids);
    while (m_pendingSyncOrder.size() > maxPendingSyncRequests)
        m_pendingSyncRequests.remove(m_pendingSyncOrder.dequeue());
}

void WebSocketPeer::dispatchSync(const QJsonObject &request, const QList<Sync> &rows)
{
    // This terminal's own batch, committed: to every peer and every device,
    // master or not. A terminal still catching up takes these rows in its
    // catch-up, in the outbox's order: sent now, a change would reach it
    // ahead of the row it changes. The rows are kept for each terminal
    // until it answers.
    const QString text = compact(request);
    const QString requestId = request.value(QLatin1String("request_id")).toString();
    // The rows are weighed once for every terminal they are kept for.
    const qsizetype bytes = WireBudget::rowsBytes(rows);
    for (auto peer = m_peers.cbegin(); peer != m_peers.cend(); ++peer) {
        if (m_catchUp.isCatchingUp(peer.key()))
            continue;
        m_catchUp.sentLive(peer.key(), requestId, rows, bytes);
        sendText(peer->socket, text);
    }
    handWhole(text);
}

void WebSocketPeer::broadcast(const QJsonObject &obj)
{
    if (!m_iAmMaster)
        return;
    const QString text = compact(obj);
    for (const PeerInfo &peer : std::as_const(m_peers))
        sendText(peer.socket, text);
    handWhole(text);
}

void WebSocketPeer::startCatchUp(const QString &peerId)
{
    // The rows announced and not published yet go in the catch-up too.
    QList<Sync> pending;
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        pending = m_pendingSyncs;
    }
    m_catchUp.start(peerId, pending, m_peers.value(peerId).run);
}

QString WebSocketPeer::sendCatchUpBatch(const QString &peerId, const QList<Sync> &rows)
{
    QList<QString> uuids;
    const QJsonObject request = m_taskBuilder.syncTask(rows, &uuids);
    if (const auto peer = m_peers.constFind(peerId); peer != m_peers.constEnd())
        sendText(peer->socket, compact(request));
    return request.value(QLatin1String("request_id")).toString();
}

void WebSocketPeer::catchUpEnded(const QString &peerId, const QList<Sync> &held)
{
    // The rows not published yet go to the terminal with their batch; those
    // published while it caught up go now, ahead of them.
    QSet<QString> pending;
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        for (const Sync &row : std::as_const(m_pendingSyncs))
            pending.insert(row.uuid);
    }
    QList<Sync> published;
    for (const Sync &row : held) {
        if (!pending.contains(row.uuid))
            published.append(row);
    }
    for (const QList<Sync> &rows : m_catchUp.batchesOf(published))
        m_catchUp.sentLive(peerId, sendCatchUpBatch(peerId, rows), rows);
}

QList<Sync> WebSocketPeer::takeSet(QList<Sync> &rows)
{
    qsizetype count = 0;
    while (!rows.isEmpty()) {
        count = WireBudget::fitting(rows.first(qMin<qsizetype>(rows.size(), maxBatchRows)));
        if (count > 0)
            break;
        // A row that no peer takes even alone would drop every link it went
        // on: it stays in the outbox for the server, and the peers go on
        // without it.
        const Sync row = rows.takeFirst();
        NV_LOG_REPEATED(m_frameWarnings, QStringLiteral("publish/row-too-large"),
                        "[SYNC][WEBSOCKET] op=publish status=set-aside reason=row-too-large table="
                            << row.name << " uuid=" << row.entity_uuid << " row=" << row.uuid
                            << " bytes=" << WireBudget::rowBytes(row) << " max=" << WireBudget::setBytes);
    }
    QList<Sync> set = rows.first(count);
    rows.remove(0, count);
    return set;
}

qint64 WebSocketPeer::peerUnsent(const QString &peerId) const
{
    const auto peer = m_peers.constFind(peerId);
    if (peer == m_peers.constEnd() || !peer->socket)
        return 0;
    const QSharedPointer<Link> link = m_links.value(peer->socket);
    const QTcpSocket *tcp = link ? link->reading->tcpSocket() : nullptr;
    return LinkLiveness::held(peer->socket->bytesToWrite(), tcp ? tcp->socketDescriptor() : -1);
}

WebSocketPeer::~WebSocketPeer()
{
    m_poolLink->close();
}

void WebSocketPeer::isSynced(QString requestId, bool ok)
{
    // The answer to a catch-up batch lets the next one go.
    if (m_catchUp.answered(requestId))
        return;
    // An acknowledged batch is not sent to the peers again; its outbox rows
    // stay unsent until this terminal's own server upload takes them.
    if (ok && m_pendingSyncRequests.remove(requestId))
        m_pendingSyncOrder.removeOne(requestId);
}

void WebSocketPeer::clearPendingSyncRequests()
{
    m_pendingSyncRequests.clear();
    m_pendingSyncOrder.clear();
}
