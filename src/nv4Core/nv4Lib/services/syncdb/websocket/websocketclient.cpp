#include "websocketclient.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QUrl>

#include "appcore/appenv.h"
#include "peerhandshake.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "services/syncdb/shared/wirebudget.h"
#include "shared/appexception.h"
#include "shared/gzip.h"
#include "shared/ownerlink.h"
#include "shared/textexcerpt.h"

namespace {

// How many unsent outbox rows one catch-up batch carries at most.
constexpr int kClientUnsentBatch = 500;
constexpr qsizetype kClientPendingBatches = 1024;
// Rows set aside as too large for any set remembered at most (each passes
// 16 MiB: a device holds no more than a few).
constexpr qsizetype kClientSetAside = 1024;
// A text this large is read once the socket has let go of its own copy.
constexpr qsizetype kClientHeldTextSize = 1024 * 1024;

const QString kClientRunFlowCmd = QStringLiteral("runFlow");
const QString kClientRequestId = QStringLiteral("request_id");
const QString kClientInitDbCmd = QStringLiteral("initDB");

} // namespace

static_assert(WebSocketClient::maxInitDbAnswerSize == WebSocketIOHandler::maxInitDbAnswerSize,
              "a host sends no larger initDB answer than a device takes");

WebSocketClient::WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_ioHandler(env, logic, nullptr)
    , m_taskBuilder(env)
{
    m_debounceTimer.setSingleShot(true);
    m_heartbeatTimer.setSingleShot(false);
    m_reconnectTimer.setSingleShot(false);
    m_connectTimeoutTimer.setSingleShot(true);
    m_initDbRetryTimer.setSingleShot(true);
    m_initDbRetryTimer.setTimerType(Qt::PreciseTimer);
    m_clock.start();
    setIntervals(Intervals());
    // What the host sends is bounded as what a terminal takes from its
    // links: a larger frame or message closes the link (1009) before it is
    // read, and the link is dialled again.
    boundIncoming(maxMessageSize);
    // Every message leaves in one frame: the host refuses a text whose
    // frames split a character between them (1007).
    m_socket.setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());

    connect(&m_debounceTimer, &QTimer::timeout, this, &WebSocketClient::debouncePublish);
    connect(&m_env->syncModel, &SyncModel::inserted, this, &WebSocketClient::publish);

    m_ioHandler.relaySyncSignals(this);
    // A command the host asks this device to run goes back to the host as a
    // command of this device's own; the request that came is not answered.
    connect(&m_ioHandler, &WebSocketIOHandler::runFlow, this,
            [this](QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>>) {
                runFlow(flowName, args);
            });
    connect(&m_ioHandler, &WebSocketIOHandler::flowResult, this, &WebSocketClient::onFlowAnswer);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::onTextMessageReceived);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &WebSocketClient::onBinaryMessageReceived);
    connect(&m_ioHandler, &WebSocketIOHandler::sendJson, this, &WebSocketClient::sendJson);
    connect(&m_ioHandler, &WebSocketIOHandler::responseReceived, this, &WebSocketClient::isSynced);
    connect(&m_socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketClient::onSocketError);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &WebSocketClient::heartbeatTimeout);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketClient::tryConnect);
    // Emitted once the tables are written: the catch-up batch is read after.
    connect(&m_ioHandler, &WebSocketIOHandler::initDbResponse, this, &WebSocketClient::syncNotSyncking);
    connect(&m_connectTimeoutTimer, &QTimer::timeout, this, &WebSocketClient::onConnectionTimeout);
    connect(&m_initDbRetryTimer, &QTimer::timeout, this, &WebSocketClient::onInitDbRetryTimeout);
}

WebSocketClient::~WebSocketClient()
{
    m_stopped = true;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_connectTimeoutTimer.stop();
    m_initDbRetryTimer.stop();
    failAllFlows();
    // The socket goes after this body: none of its reports may reach a
    // half-destroyed client.
    m_socket.disconnect(this);
    closeSocket();
}

void WebSocketClient::setIntervals(const Intervals &intervals)
{
    m_intervals = intervals;
    m_debounceTimer.setInterval(intervals.debounceMs);
    m_heartbeatTimer.setInterval(intervals.heartbeatMs);
    m_reconnectTimer.setInterval(intervals.reconnectMs);
    m_connectTimeoutTimer.setInterval(intervals.connectTimeoutMs);
}

bool WebSocketClient::isConnect() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

// --- Link --------------------------------------------------------------------

void WebSocketClient::run()
{
    if (isConnect())
        return;
    m_connectTimeoutTimer.start();
    tryConnect();
}

void WebSocketClient::tryConnect()
{
    NV_LOG_DEBUG("[SYNCDB] op=tryConnect status=start");
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState
        || state == QAbstractSocket::ClosingState)
        return;
    const WaiterConfig config = m_env->waiterConfig.value();
    if (config.host_ip.isEmpty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(config.host_ip);
    url.setPort(config.port);
    m_socket.open(url);
}

void WebSocketClient::onConnected()
{
    m_reading = std::make_unique<LinkReading>(&m_socket, nullptr);
    // Bytes of a message still arriving are the host heard too (the socket
    // has taken every whole frame by now; a ping of the host's, answered by
    // the socket itself, is no sign that an answer is on its way).
    if (QTcpSocket *tcp = m_reading->tcpSocket()) {
        connect(tcp, &QTcpSocket::readyRead, this, [this, tcp = QPointer<QTcpSocket>(tcp)] {
            if (tcp && tcp->bytesAvailable() > 0)
                heard();
        });
    }
    heard();
    ++m_linkSerial;
    m_applying = 0;
    m_applyingBytes = 0;
    m_heartbeatTimer.start();
    m_reconnectTimer.stop();
    m_connectTimeoutTimer.stop();
    NV_LOG_DEBUG("[SYNCDB] op=connect status=ok");
    sendJson(PeerHandshake::clientHandshake(m_env), QString());
    Q_EMIT connectedChanged();
    // Rows a lost link left unacknowledged go again.
    sendUnsent(false);
    // A request held through the wait goes now, unless asked for already.
    if (m_initDbHeld && m_initDbNotBefore.hasExpired())
        initDb();
}

void WebSocketClient::onDisconnected()
{
    // What arrived whole is still read.
    readHeldTexts();
    if (m_reading) {
        m_reading->release();
        m_reading.reset();
    }
    ++m_linkSerial;
    if (m_socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        if (!m_initDbRequestIds.isEmpty())
            refuseInitDbAnswer(QStringLiteral(">") + QString::number(m_initDbAnswerBound));
        else
            NV_LOG_WARNING("[SYNCDB] op=receive status=error reason=too-large max=" << maxMessageSize);
    } else if (!m_initDbRequestIds.isEmpty() && !m_stopped) {
        // The link went before the tables came: asking again at once could
        // only make the host build them again for a link that drops again.
        backOffInitDb("link-lost");
    }
    // An answer still awaited will not come on a new link.
    endInitDbWait();
    // Whatever the host had not acknowledged goes again with the next link.
    clearPendingSyncRequests();
    m_acknowledged.clear();
    failAllFlows();
    if (m_stopped) {
        m_stopped = false;
        return;
    }
    m_heartbeatTimer.stop();
    m_reconnectTimer.start(m_intervals.reconnectMs);
    NV_LOG_DEBUG("[SYNCDB] op=disconnect status=ok");
    Q_EMIT connectedChanged();
}

void WebSocketClient::onConnectionTimeout()
{
    if (isConnect())
        return;
    NV_LOG_CRITICAL("[SYNCDB] op=connect status=error reason=timeout");
    m_socket.abort();
    const WaiterConfig config = m_env->waiterConfig.value();
    Q_EMIT connectionError(tr("Превышено время ожидание подключения к:"),
                           QStringLiteral("%1:%2").arg(config.host_ip).arg(config.port));
}

void WebSocketClient::onSocketError(QAbstractSocket::SocketError error)
{
    NV_LOG_CRITICAL("[SYNCDB] op=connect status=error socket-error=" << error << " msg=" << m_socket.errorString());
    Q_EMIT connectionError(m_socket.errorString(), QString());
}

void WebSocketClient::heartbeatTimeout()
{
    if (isConnect())
        sendJson(m_taskBuilder.heartBeatTask(), QString());
}

void WebSocketClient::stop()
{
    m_stopped = true;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_initDbRetryTimer.stop();
    m_initDbHeld = false;
    failAllFlows();
    closeSocket();
}

void WebSocketClient::closeSocket()
{
    // A paused link reports its closing like any other.
    if (m_reading)
        m_reading->release();
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    // The closing frame leaves now, even when the client is freed at once.
    m_socket.flush();
}

void WebSocketClient::sendJson(const QJsonObject &obj, const QString &to)
{
    Q_UNUSED(to);
    if (!isConnect())
        return;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    m_socket.flush();
}

void WebSocketClient::boundIncoming(qsizetype bound)
{
    // Both take effect with the next frame the socket reads.
    m_socket.setMaxAllowedIncomingFrameSize(quint64(bound));
    m_socket.setMaxAllowedIncomingMessageSize(quint64(bound));
}

void WebSocketClient::heard()
{
    m_heardAt = m_clock.elapsed();
}

void WebSocketClient::onTextMessageReceived(const QString &text)
{
    heard();
    // The socket holds its copy of the text until this returns: a large one
    // is read afterwards, when this one is the only copy, and the messages
    // after it keep their order.
    if (text.size() < kClientHeldTextSize && m_heldTexts.isEmpty()) {
        readMessage(text.toUtf8());
        return;
    }
    m_heldTexts.enqueue(text);
    if (m_heldTexts.size() == 1)
        QMetaObject::invokeMethod(this, &WebSocketClient::readHeldTexts, Qt::QueuedConnection);
}

void WebSocketClient::readHeldTexts()
{
    while (!m_heldTexts.isEmpty()) {
        QString text = m_heldTexts.dequeue();
        QByteArray utf8 = text.toUtf8();
        text = QString();
        readMessage(std::move(utf8));
    }
}

void WebSocketClient::onBinaryMessageReceived(QByteArray data)
{
    heard();
    // Inflated as far as the message may be: the bound of an awaited answer
    // while one is awaited.
    const qsizetype bound = m_initDbRequestIds.isEmpty() ? maxMessageSize : m_initDbAnswerBound;
    bool tooLarge = false;
    QByteArray text = Gzip::decompress(data, bound, &tooLarge);
    if (tooLarge) {
        // Inflating stopped at the bound: the message is refused and the
        // link dialled again (from the event loop: the socket is reading).
        if (!m_initDbRequestIds.isEmpty()) {
            refuseInitDbAnswer(QStringLiteral("=") + QString::number(data.size())
                               + QStringLiteral(" inflated>") + QString::number(bound));
        } else {
            NV_LOG_INPUT_WARNING("[SYNCDB] op=receive status=error reason=inflated-too-large size="
                           << data.size() << " max=" << maxMessageSize);
        }
        QMetaObject::invokeMethod(this, [this] { m_socket.abort(); }, Qt::QueuedConnection);
        return;
    }
    if (text.isEmpty())
        return;
    readMessage(std::move(text));
}

void WebSocketClient::readMessage(QByteArray text)
{
    const qsizetype size = text.size();
    QJsonObject message = QJsonDocument::fromJson(text).object();
    text = QByteArray();
    if (message.isEmpty())
        return;
    const bool awaitedAnswer = message.value(QLatin1String("type")).toString() == QLatin1String("response")
        && message.value(QLatin1String("cmd")).toString() == kClientInitDbCmd
        && m_initDbRequestIds.remove(message.value(kClientRequestId).toString());
    if (awaitedAnswer) {
        // Taken whole: with no other answer awaited the next messages are
        // bounded as before, and a later request need not wait.
        if (m_initDbRequestIds.isEmpty())
            boundIncoming(maxMessageSize);
        m_initDbRetryMs = 0;
    } else if (size > maxMessageSize) {
        // Only the awaited answer may be this large.
        NV_LOG_INPUT_WARNING("[SYNCDB] op=receive status=error reason=unrequested-too-large size=" << size
                                                                                             << " max=" << maxMessageSize);
        return;
    }
    WebSocketIOHandler::SyncTaken taken;
    if (!m_ioHandler.handleObject(std::move(message), &taken))
        return;
    ++m_applying;
    m_applyingBytes += size;
    whenFinished(taken.done, [owner = OwnerLink::of(this), this, serial = m_linkSerial, size](const QFuture<void> &) {
        owner->post([this, serial, size] { setApplied(serial, size); });
    });
    followApplying();
}

void WebSocketClient::setApplied(quint64 serial, qint64 bytes)
{
    // Of a link that has gone.
    if (serial != m_linkSerial)
        return;
    --m_applying;
    m_applyingBytes -= bytes;
    followApplying();
}

void WebSocketClient::followApplying()
{
    if (!m_reading || !m_reading->canPause())
        return;
    const bool over = m_applying >= maxApplyingSets || m_applyingBytes >= maxApplyingBytes;
    // While paused the host's bytes wait here, not on the host.
    if (over != m_reading->isPaused())
        heard();
    if (over && !m_reading->isPaused()) {
        NV_LOG_DEBUG("[SYNCDB] op=reading status=paused sets=" << m_applying << " bytes=" << m_applyingBytes);
        m_reading->pause();
    } else if (!over && m_reading->isPaused()) {
        NV_LOG_DEBUG("[SYNCDB] op=reading status=resumed");
        m_reading->resume();
    }
}

void WebSocketClient::endInitDbWait()
{
    if (m_initDbRequestIds.isEmpty())
        return;
    m_initDbRequestIds.clear();
    boundIncoming(maxMessageSize);
}

void WebSocketClient::refuseInitDbAnswer(const QString &size)
{
    m_initDbRetryMs = m_initDbRetryMs == 0 ? m_intervals.initDbRetryMs
                                           : qMin(m_initDbRetryMs * 2, m_intervals.initDbRetryMaxMs);
    m_initDbNotBefore = QDeadlineTimer(m_initDbRetryMs, Qt::PreciseTimer);
    // A host that refused to send it says how large it is in its close
    // (the socket's own refusal has a reason of its own).
    const QString reason = m_socket.closeReason();
    const QString hostSays = reason.startsWith(QLatin1String("initDB answer")) ? reason : QString();
    if (hostSays.isEmpty())
        NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=answer-too-large size"
                       << size.toLatin1().constData() << " max=" << m_initDbAnswerBound
                       << " next-request-in-ms=" << m_initDbRetryMs);
    else
        NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=answer-too-large size"
                       << size.toLatin1().constData() << " max=" << m_initDbAnswerBound
                       << " next-request-in-ms=" << m_initDbRetryMs
                       << " host-says=" << TextExcerpt::of(hostSays, TextExcerpt::idLimit));
    endInitDbWait();
}

void WebSocketClient::backOffInitDb(const char *reason)
{
    m_initDbRetryMs = m_initDbRetryMs == 0 ? m_intervals.initDbRetryMs
                                           : qMin(m_initDbRetryMs * 2, m_intervals.initDbRetryMaxMs);
    m_initDbNotBefore = QDeadlineTimer(m_initDbRetryMs, Qt::PreciseTimer);
    NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=" << reason << " close-code=" << int(m_socket.closeCode())
                                                             << " next-request-in-ms=" << m_initDbRetryMs
                                                             << " host-says="
                                                             << TextExcerpt::of(m_socket.closeReason(), TextExcerpt::idLimit)
                                                             << " socket-error=" << m_socket.errorString());
    endInitDbWait();
}

// --- Requests ------------------------------------------------------------------

void WebSocketClient::initDb()
{
    if (!m_initDbNotBefore.hasExpired()) {
        // Too soon after an answer over its bound: asked once the wait is over.
        if (!m_initDbHeld)
            NV_LOG_DEBUG("[SYNCDB] op=initDB status=held wait-ms=" << m_initDbNotBefore.remainingTime());
        m_initDbHeld = true;
        // Rounded up: the timer never ends before the wait.
        m_initDbRetryTimer.start(int((m_initDbNotBefore.remainingTimeNSecs() + 999999) / 1000000));
        return;
    }
    m_initDbHeld = false;
    if (!isConnect()) {
        NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=disconnected");
        return;
    }
    const QJsonObject request = m_taskBuilder.initTask();
    m_ioHandler.expectInitDbResponse(request);
    // Its answer holds every table: it may be larger than other messages.
    m_initDbRequestIds.insert(request.value(kClientRequestId).toString());
    boundIncoming(m_initDbAnswerBound);
    sendJson(request, QString());
}

void WebSocketClient::onInitDbRetryTimeout()
{
    // Unlinked, the held request goes with the next link.
    if (m_initDbHeld && isConnect())
        initDb();
}

QString WebSocketClient::runFlow(const QString &flowName, const QJsonObject &args)
{
    const QJsonObject request = m_taskBuilder.runFlowTask(flowName, args);
    const QString requestId = request.value(kClientRequestId).toString();
    m_awaitedFlows.insert(requestId);
    if (!isConnect()) {
        // Answered once the caller has had the id.
        QMetaObject::invokeMethod(
            this, [this, requestId] { failFlow(requestId, tr("Попробуйте в другой раз")); }, Qt::QueuedConnection);
        return requestId;
    }
    sendJson(request, QString());
    awaitAnswer(requestId, m_clock.elapsed(), m_intervals.answerTimeoutMs);
    return requestId;
}

void WebSocketClient::awaitAnswer(const QString &requestId, qint64 sentAt, qint64 waitMs)
{
    QTimer::singleShot(int(qMax<qint64>(0, waitMs)), this, [this, requestId, sentAt] { answerDue(requestId, sentAt); });
}

void WebSocketClient::answerDue(const QString &requestId, qint64 sentAt)
{
    if (!m_awaitedFlows.contains(requestId))
        return;
    const qint64 now = m_clock.elapsed();
    // A paused reading holds the host's bytes, the answer perhaps among them.
    if (m_reading && m_reading->isPaused())
        heard();
    const qint64 silentEnd = qMax(m_heardAt, sentAt) + m_intervals.answerTimeoutMs;
    const qint64 latest = sentAt + qMax(m_intervals.answerWaitMaxMs, m_intervals.answerTimeoutMs);
    const qint64 due = qMin(silentEnd, latest);
    if (due > now) {
        awaitAnswer(requestId, sentAt, due - now);
        return;
    }
    failFlow(requestId, tr("Превышено время ожидания ответа"));
}

void WebSocketClient::dispatchSync(const QJsonObject &request)
{
    sendJson(request, QString());
}

void WebSocketClient::onFlowAnswer(const QJsonObject &answer)
{
    // An answer after its time-out has been given already.
    if (!m_awaitedFlows.remove(answer.value(kClientRequestId).toString()))
        return;
    Q_EMIT flowResult(answer);
}

void WebSocketClient::failFlow(const QString &requestId, const QString &description)
{
    if (!m_awaitedFlows.remove(requestId))
        return;
    NV_LOG_WARNING("[SYNCDB] op=runFlow status=error request_id=" << requestId << " desc=" << description);
    Q_EMIT flowResult(m_taskBuilder.getResponse(kClientRunFlowCmd, m_taskBuilder.peerId(), requestId, {}, false, description,
                                                tr("Сервер не доступен")));
}

void WebSocketClient::failAllFlows()
{
    const QSet<QString> awaited = m_awaitedFlows;
    for (const QString &requestId : awaited)
        failFlow(requestId, tr("Попробуйте в другой раз"));
}

// --- Outbox ------------------------------------------------------------------

void WebSocketClient::publish(QList<Sync> syncs)
{
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        m_pendingSyncs.append(syncs);
    }
    // The batch's first row starts the timer and later ones do not, so a
    // steady stream of changes still leaves in batches.
    if (!m_debounceTimer.isActive())
        m_debounceTimer.start();
}

QSet<QString> WebSocketClient::rowsInFlight() const
{
    QSet<QString> rows = m_acknowledged;
    rows.unite(m_setAside);
    for (const QList<QString> &uuids : m_pendingSyncRequests)
        rows.unite(QSet<QString>(uuids.cbegin(), uuids.cend()));
    return rows;
}

void WebSocketClient::debouncePublish()
{
    QList<Sync> taken;
    bool more = false;
    {
        QMutexLocker lock(&m_pendingSyncsMutex);
        if (m_pendingSyncs.size() > kClientUnsentBatch) {
            taken = m_pendingSyncs.first(kClientUnsentBatch);
            m_pendingSyncs.remove(0, kClientUnsentBatch);
            more = true;
        } else {
            taken.swap(m_pendingSyncs);
        }
    }
    // A batch holds at most as many rows as a catch-up batch; the rest
    // leaves with the next.
    if (more && !m_debounceTimer.isActive())
        m_debounceTimer.start();
    // Rows a catch-up batch carries already are not sent twice.
    const QSet<QString> inFlight = rowsInFlight();
    taken.removeIf([&inFlight](const Sync &row) { return inFlight.contains(row.uuid); });
    sendBatch(taken);
}

void WebSocketClient::syncNotSyncking()
{
    sendUnsent(true);
}

void WebSocketClient::sendUnsent(bool always)
{
    // Rows already on their way, or set aside, do not take the places of
    // those behind them.
    int limit = kClientUnsentBatch + int(m_setAside.size());
    for (const QList<QString> &uuids : std::as_const(m_pendingSyncRequests))
        limit += int(uuids.size());
    onFailedOn(this, thenOn(this, m_env->syncModel.unsyncEnities(limit), [this, always](QList<Sync> rows) {
                  const QSet<QString> inFlight = rowsInFlight();
                  rows.removeIf([&inFlight](const Sync &row) { return inFlight.contains(row.uuid); });
                  if (rows.size() > kClientUnsentBatch)
                      rows.resize(kClientUnsentBatch);
                  if (rows.isEmpty() && !always)
                      return;
                  sendBatch(rows);
              }), [](const AppException &e) {
            NV_LOG_WARNING("[SYNCDB] op=unsynced status=error msg=" << e.message() << " desc=" << e.description());
        });
}

void WebSocketClient::sendBatch(const QList<Sync> &rows)
{
    if (!isConnect()) {
        // The rows stay unsent; the next link sends them.
        NV_LOG_DEBUG("[SYNCDB] op=sync status=skipped reason=disconnected rows=" << rows.size());
        return;
    }
    if (rows.isEmpty()) {
        sendSet(rows);
        return;
    }
    // In sets the host takes: its rows go without the rests of their
    // records, so they are weighed without them.
    QList<Sync> left = rows;
    for (Sync &row : left)
        row.held = QJsonObject();
    while (!left.isEmpty()) {
        const qsizetype count = WireBudget::fitting(left);
        if (count > 0) {
            sendSet(left.first(count));
            left.remove(0, count);
            continue;
        }
        // No host takes it, even alone: it stays in the outbox, and is not
        // read for the host again.
        const Sync row = left.takeFirst();
        if (m_setAside.size() >= kClientSetAside)
            m_setAside.clear();
        m_setAside.insert(row.uuid);
        NV_LOG_REPEATED(m_sendWarnings, QStringLiteral("sync/row-too-large"),
                        "[SYNCDB] op=sync status=set-aside reason=row-too-large table="
                            << row.name << " uuid=" << row.entity_uuid << " row=" << row.uuid
                            << " bytes=" << WireBudget::rowBytes(row) << " max=" << WireBudget::setBytes);
    }
}

void WebSocketClient::sendSet(const QList<Sync> &rows)
{
    QList<QString> uuids;
    const QJsonObject request = m_taskBuilder.syncTask(WebSocketTaskBuilder::syncData(rows, &uuids));
    const QString requestId = request.value(kClientRequestId).toString();
    if (!m_pendingSyncRequests.contains(requestId))
        m_pendingSyncOrder.enqueue(requestId);
    m_pendingSyncRequests.insert(requestId, uuids);
    // Batches nobody answers are forgotten beyond the newest 1,024; their
    // rows stay unsent and go again with a later catch-up.
    while (m_pendingSyncOrder.size() > kClientPendingBatches)
        m_pendingSyncRequests.remove(m_pendingSyncOrder.dequeue());
    sendJson(request, QString());
}

void WebSocketClient::isSynced(QString requestId, bool ok)
{
    if (!ok)
        return;
    const auto batch = m_pendingSyncRequests.constFind(requestId);
    if (batch == m_pendingSyncRequests.constEnd())
        return;
    const QList<QString> uuids = *batch;
    m_pendingSyncRequests.erase(batch);
    m_pendingSyncOrder.removeOne(requestId);
    // A read of the outbox begun before the rows are marked may still bring
    // them: they are not sent again on this link.
    m_acknowledged.unite(QSet<QString>(uuids.cbegin(), uuids.cend()));
    // The host queues the rows for the server: here they are done.
    m_env->syncModel.synced(uuids);
}

void WebSocketClient::clearPendingSyncRequests()
{
    m_pendingSyncRequests.clear();
    m_pendingSyncOrder.clear();
}
