#include "fiscalkktservice.h"

FiscalKktService::FiscalKktService(AppEnv *env, Kkt::AbstractService *kktService,
                                   ICodeCheckService *codeCheckService, LogicService *logicService,
                                   QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_kktService(kktService)
    , m_codeCheckService(codeCheckService)
    , m_logicService(logicService)
{
}

void FiscalKktService::run() {}
void FiscalKktService::stop() {}
