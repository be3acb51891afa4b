#pragma once

#include "services/iservice.h"

class AppEnv;
class NVAPI;

// Crash dumps. Until the service is built, run() and stop() do nothing: no
// dump is written, looked for or offered for upload.
class CrashDumpService : public IService
{
    Q_OBJECT
public:
    CrashDumpService(AppEnv *env, NVAPI *api, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
    NVAPI *m_api;
};
