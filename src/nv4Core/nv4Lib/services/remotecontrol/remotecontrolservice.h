#pragma once

#include <QAbstractSocket>
#include <QNetworkAccessManager>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <QVariant>
#include <QWebSocket>

#include "eventfactory.h"
#include "eventmanager.h"
#include "fpsrater.h"
#include "services/iservice.h"

class AppEnv;
class IConnectionStrategy;
class QQmlApplicationEngine;
class QQuickWindow;

// Remote viewing and operation of the window through the relay server. A
// session runs from start() to stop(): the relay grants a room (POST
// host + "/rooms" with the bearer token), the events WebSocket carries the
// operator's input into the window, and a frame transport ("udp" or
// "websocket") carries JPEG captures of the window at the pacer's rate.
// Every step is reported through changeStatus(). The window is made known
// with setQmlEngine(). The configuration is copied from the environment at
// each use; with "enabled" false no session starts.
//
// Nothing in the program opens a session yet: the application constructs
// the service and never calls start(), stop() or setQmlEngine().
class RemoteControlService : public IService
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    // How long the room request may go without traffic.
    static constexpr int defaultRoomTimeoutMs = 30000;
    // The largest room reply and input message taken from the relay.
    static constexpr qint64 maxRoomReplyBytes = 65536;
    static constexpr qint64 maxEventMessageBytes = 65536;
    // Captures wider than this are scaled down to it.
    static constexpr int maxFrameWidth = 1280;

    RemoteControlService(AppEnv *env, QObject *parent = nullptr);
    ~RemoteControlService() override;

    void setQmlEngine(const QQmlApplicationEngine *engine);
    // For a front end that installs it on the window, so that local mouse
    // moves reach the operator.
    EventManager *eventFilter() { return &m_eventManager; }

    bool isConnected() const { return m_isConnected; }
    void setRoomTimeoutMs(int ms) { m_roomTimeoutMs = ms; }
    QQuickWindow *window() const;
    FpsRater *pacer() { return &m_pacer; }
    IConnectionStrategy *connection() const { return m_connection; }

Q_SIGNALS:
    void isConnectedChanged();
    void remoteMouseMove(QPoint p);
    void changeStatus(QString status, QVariant data = QVariant());

private Q_SLOTS:
    void onConnectionVideoError(QString error);
    void onReceiverVideoConnected();
    void onConnectedVideo();
    void onDisconnectedVideo();
    void onConnectedEvent();
    void onDisconnectedEvent();
    void onEventError(QAbstractSocket::SocketError error);
    void captureAndSendScreen(int quality);
    void eventRecived(QByteArray message);
    void sendEvent(QEvent *event);
    void serverEvent(EventFactory::EventSource e);

public Q_SLOTS:
    void run() override;
    void start();
    void stop() override;

private:
    void handleRoomReply(QNetworkReply *reply);
    void initializeConnection();
    void cleanupConnection();
    void setWindow(QObject *root);

    AppEnv *m_env;
    // Forgotten when the window goes.
    QPointer<QWindow> m_window;
    IConnectionStrategy *m_connection = nullptr;
    QString m_connectionType;
    QWebSocket m_eventSocket;
    bool m_isConnected = false;
    EventManager m_eventManager;
    QNetworkAccessManager m_network;
    FpsRater m_pacer;
    QString m_roomCode;
    QString m_videoUrl;
    bool m_receiverReported = false;
    int m_roomTimeoutMs = defaultRoomTimeoutMs;
};
