#pragma once

#include "services/iservice.h"

class AppEnv;

// User rights. run() and stop() do nothing.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
};
