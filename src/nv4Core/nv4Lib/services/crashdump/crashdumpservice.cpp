#include "crashdumpservice.h"

CrashDumpService::CrashDumpService(AppEnv *env, NVAPI *api, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_api(api)
{
}

void CrashDumpService::run() {}
void CrashDumpService::stop() {}
