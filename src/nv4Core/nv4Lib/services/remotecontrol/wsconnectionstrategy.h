#pragma once

#include <QWebSocket>

#include "iconnectionstrategy.h"

// Sends each picture as one binary message on a WebSocket to the room's
// video address + "/sender", opened with the relay's bearer token. Pictures
// offered while the socket is not connected, or while the socket still holds
// more than maxPendingBytes unsent, are dropped without a signal.
class WsConnectionStrategy : public IConnectionStrategy
{
    Q_OBJECT
public:
    // What the relay may send on this socket (it sends nothing of use).
    static constexpr qint64 maxIncomingMessageBytes = 65536;
    static constexpr qint64 maxPendingBytes = 8 * 1024 * 1024;

    explicit WsConnectionStrategy(QObject *parent = nullptr);
    ~WsConnectionStrategy() override;

    void configure(const QString &url, unsigned short port, const QString &token, const QString &videoUrl,
                   const QString &code) override;
    void initialize() override;
    void sendImage(const QByteArray &jpeg) override;
    void cleanup() override;
    bool isConnected() const override;

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

private:
    QWebSocket m_socket;
    QString m_url;
    QString m_token;
    QString m_videoUrl;
    bool m_connected = false;
};
