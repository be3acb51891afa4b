#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"

class AppEnv;
class LogicService;

// The WebSocket transport of local synchronisation: direct links between
// the terminals of the point. The peer network itself is not built yet: the
// transport starts nothing, is never connected and emits none of its
// signals; it only gives the local synchronisation its interface.
class WebSocketPeer : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // True while a peer terminal or a client device is registered.
    bool isConnect() const override;

Q_SIGNALS:
    void connectionError(QString title, QString message);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
    LogicService *m_logic;
};
