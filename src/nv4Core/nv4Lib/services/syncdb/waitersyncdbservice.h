#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"

#include <QJsonObject>
#include <QString>

class AppEnv;
class LogicService;

// The waiter device's link to its host terminal. Its WebSocket client comes
// with the synchronisation subsystem; until then the service has no client:
// run() and stop() do nothing, it is connected only in demonstration mode
// (host "demodata"), and a command given to runFlow() is not sent.
class WaiterSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // True when the waiter configuration's host is "demodata"; otherwise the
    // client's connection state (false without a client).
    bool isConnect() const override;
    // Whether a client exists through which a command can be sent.
    bool hasClient() const { return false; }

    // Sends a command to the host terminal ("flow_name", "args"); the answer
    // arrives with flowResult(). Without a client nothing is sent (callers
    // check hasClient() first).
    void runFlow(const QString &name, const QJsonObject &args);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
    LogicService *m_logic;
};
