#include "remotecontrolservice.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "udpconnectionstrategy.h"
#include "wsconnectionstrategy.h"

namespace {
// Set on a room reply cut off for its size.
constexpr char kRoomReplyOversized[] = "nvRoomReplyOversized";

QByteArray remoteControlBearer(const RemoteControlConfig &config)
{
    return QByteArrayLiteral("Bearer ") + config.token.toUtf8();
}

template<typename Enum>
const char *remoteControlEnumName(Enum value)
{
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? key : "UnknownError";
}
} // namespace

RemoteControlService::RemoteControlService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_eventSocket(QString(), QWebSocketProtocol::Version13)
    , m_eventManager({QEvent::MouseMove})
{
    m_eventSocket.setMaxAllowedIncomingMessageSize(maxEventMessageBytes);
    m_eventSocket.setMaxAllowedIncomingFrameSize(maxEventMessageBytes);
    connect(&m_pacer, &FpsRater::sendFrame, this, &RemoteControlService::captureAndSendScreen);
    connect(&m_eventSocket, &QWebSocket::connected, this, &RemoteControlService::onConnectedEvent);
    connect(&m_eventSocket, &QWebSocket::disconnected, this, &RemoteControlService::onDisconnectedEvent);
    connect(&m_eventSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &RemoteControlService::onEventError);
    connect(&m_eventSocket, &QWebSocket::binaryMessageReceived, this, &RemoteControlService::eventRecived);
    connect(&m_eventManager, &EventManager::newEvent, this, &RemoteControlService::sendEvent);
    connect(&m_eventManager, &EventManager::serverEvent, this, &RemoteControlService::serverEvent);
    connect(&m_eventManager, &EventManager::remoteMouseMove, this, &RemoteControlService::remoteMouseMove);
}

RemoteControlService::~RemoteControlService()
{
    // Going with the application sends no goodbye: the transport is deleted
    // without cleanup() (it stops a picture being written and waits for it).
    m_eventSocket.disconnect(this);
    delete std::exchange(m_connection, nullptr);
}

void RemoteControlService::run() {}

void RemoteControlService::start()
{
    NV_LOG_INFO("[REMOTECONTROL] op=start status=begin");
    Q_EMIT changeStatus(QStringLiteral("start"));
    const RemoteControlConfig config = m_env->remoteControlConfig.value();
    if (!config.enabled) {
        NV_LOG_INFO("[REMOTECONTROL] op=start status=error reason=disabled");
        Q_EMIT changeStatus(QStringLiteral("error_start"), tr("Удалённое управление отключено"));
        return;
    }
    QNetworkRequest request(QUrl(config.host + QStringLiteral("/rooms")));
    request.setRawHeader("Authorization", remoteControlBearer(config));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_roomTimeoutMs);
    m_connectionType = config.type_connection;
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("type_connection"), m_connectionType}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_network.post(request, body);
    // A relay that sends more than a room reply is cut off.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxRoomReplyBytes && !reply->isFinished()) {
            reply->setProperty(kRoomReplyOversized, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleRoomReply(reply); });
}

void RemoteControlService::handleRoomReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool oversized = reply->property(kRoomReplyOversized).toBool() || reply->bytesAvailable() > maxRoomReplyBytes;
    if (oversized || reply->error() != QNetworkReply::NoError) {
        const QString text = oversized ? tr("Слишком большой ответ сервера удалённого управления") : reply->errorString();
        const char *name = oversized ? "ProtocolFailure" : remoteControlEnumName(reply->error());
        NV_LOG_CRITICAL("[REMOTECONTROL] op=start status=error http-error=" << name << " msg=" << text);
        Q_EMIT changeStatus(QStringLiteral("error_start"), text);
        return;
    }
    const QJsonObject room = QJsonDocument::fromJson(reply->read(maxRoomReplyBytes)).object();
    m_videoUrl = room.value(QLatin1String("ws_video")).toString();
    const QString events = room.value(QLatin1String("ws_events")).toString();
    m_roomCode = room.value(QLatin1String("code")).toString();

    QNetworkRequest request(QUrl(events + QStringLiteral("/sender")));
    request.setRawHeader("Authorization", remoteControlBearer(m_env->remoteControlConfig.value()));
    m_eventSocket.open(request);
    initializeConnection();
    m_receiverReported = false;
    Q_EMIT changeStatus(QStringLiteral("wait_connect_receiver"), m_roomCode);
}

void RemoteControlService::initializeConnection()
{
    cleanupConnection();
    const RemoteControlConfig config = m_env->remoteControlConfig.value();
    if (m_connectionType == QLatin1String("udp"))
        m_connection = new UdpConnectionStrategy(this);
    else if (m_connectionType == QLatin1String("websocket"))
        m_connection = new WsConnectionStrategy(this);
    else
        return;
    m_pacer.setSocket(m_connection);
    m_connection->configure(config.host, quint16(config.udp_port), config.token, m_videoUrl, m_roomCode);
    connect(m_connection, &IConnectionStrategy::connected, this, &RemoteControlService::onConnectedVideo);
    connect(m_connection, &IConnectionStrategy::disconnected, this, &RemoteControlService::onDisconnectedVideo);
    connect(m_connection, &IConnectionStrategy::errorOccurred, this, &RemoteControlService::onConnectionVideoError);
    connect(m_connection, &IConnectionStrategy::firstReceiverConnected, this,
            &RemoteControlService::onReceiverVideoConnected);
    m_connection->initialize();
}

void RemoteControlService::cleanupConnection()
{
    if (!m_connection)
        return;
    IConnectionStrategy *connection = std::exchange(m_connection, nullptr);
    connection->disconnect(this);
    connection->cleanup();
    delete connection;
}

void RemoteControlService::stop()
{
    NV_LOG_INFO("[REMOTECONTROL] op=stop status=begin");
    Q_EMIT changeStatus(QStringLiteral("stop"));
    m_pacer.stop();
    m_eventSocket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    cleanupConnection();
}

void RemoteControlService::captureAndSendScreen(int quality)
{
    QQuickWindow *window = this->window();
    if (!window || !m_connection)
        return;
    QImage image = window->grabWindow();
    if (image.width() > maxFrameWidth)
        image = image.scaledToWidth(maxFrameWidth, Qt::FastTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    m_connection->sendImage(jpeg);
}

void RemoteControlService::eventRecived(QByteArray message)
{
    m_eventManager.handleRemoteEvent(QJsonDocument::fromJson(message).object());
}

void RemoteControlService::sendEvent(QEvent *event)
{
    QQuickWindow *window = this->window();
    if (!window || !m_eventSocket.isValid())
        return;
    const QJsonObject object = EventFactory::serialize(event, window->size());
    m_eventSocket.sendBinaryMessage(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void RemoteControlService::serverEvent(EventFactory::EventSource e)
{
    const bool websocket = m_connectionType == QLatin1String("websocket");
    switch (e) {
    case EventFactory::VideoReceiverConnected:
        if (websocket)
            Q_EMIT changeStatus(QStringLiteral("video_receiver_connected"));
        break;
    case EventFactory::VideoReceiverDisconnected:
    case EventFactory::VideoReceiverDisconnected2:
        if (websocket)
            Q_EMIT changeStatus(QStringLiteral("video_receiver_disconnected"));
        break;
    case EventFactory::EventReceiverConnected:
        Q_EMIT changeStatus(QStringLiteral("event_receiver_connected"));
        break;
    case EventFactory::EventReceiverDisconnected:
        Q_EMIT changeStatus(QStringLiteral("event_receiver_disconnected"));
        break;
    default:
        break;
    }
}

void RemoteControlService::onConnectionVideoError(QString error)
{
    NV_LOG_CRITICAL("[REMOTECONTROL] op=connectVideo status=error type=" << m_connectionType << " msg=" << error);
}

void RemoteControlService::onReceiverVideoConnected()
{
    if (m_receiverReported)
        return;
    m_receiverReported = true;
    Q_EMIT changeStatus(QStringLiteral("video_receiver_connected"));
}

void RemoteControlService::onConnectedVideo()
{
    m_pacer.start();
    NV_LOG_DEBUG("[REMOTECONTROL] op=connectVideo status=ok");
    Q_EMIT changeStatus(QStringLiteral("video_connected"));
}

void RemoteControlService::onDisconnectedVideo()
{
    NV_LOG_DEBUG("[REMOTECONTROL] op=disconnectVideo status=ok");
    Q_EMIT changeStatus(QStringLiteral("video_disconnected"));
}

void RemoteControlService::onConnectedEvent()
{
    m_isConnected = true;
    Q_EMIT isConnectedChanged();
    Q_EMIT changeStatus(QStringLiteral("event_connected"));
}

void RemoteControlService::onDisconnectedEvent()
{
    m_isConnected = false;
    Q_EMIT isConnectedChanged();
    Q_EMIT changeStatus(QStringLiteral("event_disconnected"));
    NV_LOG_DEBUG("[REMOTECONTROL] op=disconnectEvent status=ok");
}

void RemoteControlService::onEventError(QAbstractSocket::SocketError error)
{
    m_pacer.stop();
    if (m_eventSocket.isValid())
        m_eventSocket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    NV_LOG_DEBUG("[REMOTECONTROL] op=eventSocket status=error socket-error=" << remoteControlEnumName(error));
}

void RemoteControlService::setQmlEngine(const QQmlApplicationEngine *engine)
{
    if (!engine)
        return;
    if (!engine->rootObjects().isEmpty()) {
        setWindow(engine->rootObjects().first());
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        engine, &QQmlApplicationEngine::objectCreated, this,
        [this, engine, connection](QObject *object, const QUrl &) {
            QObject::disconnect(*connection);
            const auto roots = engine->rootObjects();
            setWindow(roots.isEmpty() ? object : roots.first());
        },
        Qt::DirectConnection);
}

QQuickWindow *RemoteControlService::window() const
{
    return static_cast<QQuickWindow *>(m_window.data());
}

void RemoteControlService::setWindow(QObject *root)
{
    auto *window = qobject_cast<QQuickWindow *>(root);
    m_window = window;
    m_eventManager.setQQuickWindow(window);
}
