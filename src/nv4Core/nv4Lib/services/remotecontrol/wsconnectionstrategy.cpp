#include "wsconnectionstrategy.h"

#include <QNetworkRequest>
#include <QUrl>

WsConnectionStrategy::WsConnectionStrategy(QObject *parent)
    : IConnectionStrategy(parent)
    , m_socket(QString(), QWebSocketProtocol::Version13)
{
    m_socket.setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
    m_socket.setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    connect(&m_socket, &QWebSocket::connected, this, &WsConnectionStrategy::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &WsConnectionStrategy::onDisconnected);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WsConnectionStrategy::onError);
}

WsConnectionStrategy::~WsConnectionStrategy()
{
    // Nothing is reported from a transport that is going.
    m_socket.disconnect(this);
}

void WsConnectionStrategy::configure(const QString &url, unsigned short, const QString &token,
                                     const QString &videoUrl, const QString &)
{
    m_url = url;
    m_token = token;
    m_videoUrl = videoUrl;
}

void WsConnectionStrategy::initialize()
{
    if (m_url.isEmpty())
        return;
    QNetworkRequest request(QUrl(m_videoUrl + QStringLiteral("/sender")));
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + m_token.toUtf8());
    m_socket.open(request);
}

void WsConnectionStrategy::sendImage(const QByteArray &jpeg)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState || m_socket.bytesToWrite() > maxPendingBytes)
        return;
    m_socket.sendBinaryMessage(jpeg);
    Q_EMIT imageSent();
}

void WsConnectionStrategy::cleanup()
{
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    m_connected = false;
}

bool WsConnectionStrategy::isConnected() const
{
    return m_connected;
}

void WsConnectionStrategy::onConnected()
{
    m_connected = true;
    Q_EMIT connected();
}

void WsConnectionStrategy::onDisconnected()
{
    m_connected = false;
    Q_EMIT disconnected();
}

void WsConnectionStrategy::onError(QAbstractSocket::SocketError)
{
    Q_EMIT errorOccurred(m_socket.errorString());
}
