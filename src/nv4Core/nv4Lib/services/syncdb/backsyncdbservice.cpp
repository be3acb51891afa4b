#include "backsyncdbservice.h"

#include "services/logs/logger.h"
#include "services/unavailable.h"

BackSyncDBService::BackSyncDBService(NVAPI *api, AppEnv *env, QObject *parent)
    : ISyncDBService(parent)
    , m_api(api)
    , m_env(env)
{
}

bool BackSyncDBService::isConnect() const
{
    return false;
}

QFuture<QJsonObject> BackSyncDBService::httpRequestFuture(const QJsonObject &)
{
    return Unavailable::future<QJsonObject>(QStringLiteral("BackSyncDBService::httpRequestFuture"));
}

QFuture<void> BackSyncDBService::manualSync()
{
    return Unavailable::future<void>(QStringLiteral("BackSyncDBService::manualSync"));
}

void BackSyncDBService::run() {}
void BackSyncDBService::stop() {}

void BackSyncDBService::insertBackSync(const QJsonObject &rows)
{
    NV_LOG_WARNING("[SYNC] op=insertBackSync status=error reason=not-available tables=" << rows.keys());
}
