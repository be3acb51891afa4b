#pragma once

#include "services/iservice.h"

class AppEnv;
class ICodeCheckService;
class LogicService;

namespace Kkt {
class AbstractService;
}

// Fiscal sale and return receipts. Until the fiscal layer is built it keeps
// its collaborators and does nothing; run() and stop() do nothing.
class FiscalKktService : public IService
{
    Q_OBJECT
public:
    FiscalKktService(AppEnv *env, Kkt::AbstractService *kktService, ICodeCheckService *codeCheckService,
                     LogicService *logicService, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    AppEnv *m_env;
    Kkt::AbstractService *m_kktService;
    ICodeCheckService *m_codeCheckService;
    LogicService *m_logicService;
};
