#pragma once

#include "services/iservice.h"

class AppEnv;

// Remote viewing and operation of the screen through the relay server.
// Until it is built, run() and stop() do nothing.
class RemoteControlService : public IService
{
    Q_OBJECT
public:
    RemoteControlService(AppEnv *env, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
};
