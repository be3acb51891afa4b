#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/websocket/websocketclient.h"

#include <QJsonObject>
#include <QString>

class AppEnv;
class LogicService;

// The waiter device's link to its host terminal (application short name
// "wt" only; elsewhere run() does nothing). run() makes a WebSocket client
// for the host of the waiter configuration and relays its signals as this
// service's own; with the host "demodata" (demonstration mode) there is no
// client and the two synchronisation signals come once, 500 ms after run().
// Reports of failed attempts before the first connection are not passed on.
class WaiterSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WaiterSyncDBService() override;

    // True when the waiter configuration's host is "demodata"; otherwise the
    // client's connection state (false without a client).
    bool isConnect() const override;
    // Whether a client exists through which a command can be sent.
    bool hasClient() const { return m_client != nullptr; }
    // The current client (none before run(), after stop(), in demonstration mode).
    WebSocketClient *client() const { return m_client; }

    // The intervals of the clients made by later run() calls.
    void setClientIntervals(const WebSocketClient::Intervals &intervals);

    // Sends a command to the host terminal ("flow_name", "args") and returns
    // its request id; its one answer arrives with flowResult(), carrying the
    // same "request_id". Without a client nothing is sent and the id is empty.
    QString runFlow(const QString &name, const QJsonObject &args);
    // Asks the host for its tables. Without a client nothing is sent.
    void initDb();

public Q_SLOTS:
    void run() override;
    void stop() override;

private Q_SLOTS:
    void onClientConnectedChanged();

private:
    void connectSignals();

    AppEnv *m_env;
    LogicService *m_logic;
    WebSocketClient *m_client = nullptr;
    bool m_connectedBefore = false;
    WebSocketClient::Intervals m_intervals;
};
