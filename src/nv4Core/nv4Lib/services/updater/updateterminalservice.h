#pragma once

#include "services/iservice.h"

class AppEnv;

// The updater. Until it is built, run() and stop() do nothing: no feed is
// checked and nothing is downloaded.
class UpdateTerminalService : public IService
{
    Q_OBJECT
public:
    UpdateTerminalService(AppEnv *env, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
};
