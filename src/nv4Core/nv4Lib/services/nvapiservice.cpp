#include "nvapiservice.h"

#include "services/unavailable.h"

NVApiService::NVApiService(AppEnv *env, NVAPI *api, QObject *parent)
    : IPointService(parent)
    , m_env(env)
    , m_api(api)
{
}

QFuture<QJsonObject> NVApiService::requestToken(const QString &)
{
    return Unavailable::future<QJsonObject>(QStringLiteral("NVApiService::requestToken"));
}

QFuture<QJsonObject> NVApiService::requestRegistration(const QString &)
{
    return Unavailable::future<QJsonObject>(QStringLiteral("NVApiService::requestRegistration"));
}

QFuture<QJsonObject> NVApiService::requestSyncOff()
{
    return Unavailable::future<QJsonObject>(QStringLiteral("NVApiService::requestSyncOff"));
}

void NVApiService::run() {}

void NVApiService::stop()
{
    m_logged = false;
}
