#include "waitersyncdbservice.h"

#include "appcore/appenv.h"

WaiterSyncDBService::WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
{
}

bool WaiterSyncDBService::isConnect() const
{
    return m_env && m_env->waiterConfig.value().host_ip == QLatin1String("demodata");
}

void WaiterSyncDBService::runFlow(const QString &name, const QJsonObject &args)
{
    Q_UNUSED(name);
    Q_UNUSED(args);
}

void WaiterSyncDBService::run() {}
void WaiterSyncDBService::stop() {}
