#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"

class AppEnv;
class LogicService;

// The local synchronisation selector (peer network or MQTT). Until those are
// built it starts no child: run() and stop() do nothing and it is never
// connected.
class LocalSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
    Q_PROPERTY(bool isConnect READ isConnect NOTIFY connectedChanged)
public:
    LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    bool isConnect() const override;

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
    LogicService *m_logic;
};
