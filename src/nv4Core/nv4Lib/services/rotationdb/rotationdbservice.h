#pragma once

#include "services/iservice.h"

class AppEnv;

// Purging of old rows. Until the purge is built, run() and stop() do nothing
// and no row is removed.
class RotationDBService : public IService
{
    Q_OBJECT
public:
    RotationDBService(AppEnv *env, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
};
