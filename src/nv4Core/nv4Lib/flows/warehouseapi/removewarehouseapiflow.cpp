#include "removewarehouseapiflow.h"

#include <QDateTime>

#include "appcore/appenv.h"
#include "flows/booking/httpsyncbody.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"

using namespace FlowSteps;

RemoveWarehouseApiFlow::RemoveWarehouseApiFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("remove_warehouse_api_flow"))
    , m_id(m_args.value(QStringLiteral("id")).toInt())
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
    , m_tableName(m_args.value(QStringLiteral("tableName")).toString())
{
}

QFuture<QList<QJSValue>> RemoveWarehouseApiFlow::run()
{
    return runOnPool([this]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                if (m_id == 0 && !m_uuid.isEmpty()) {
                    await(m_env->syncModel.removeHttpEntity(m_uuid));
                    return;
                }
                const QJsonObject body{
                    {HttpSyncBody::typeOperation, HttpSyncBody::remove},
                    {QStringLiteral("id"), m_id},
                    {QStringLiteral("deleted_at"),
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                };
                // A document without uuid still gets its deletion queued, under
                // an empty (not NULL) entity uuid.
                const QString entity = m_uuid.isEmpty() ? QStringLiteral("") : m_uuid;
                await(m_env->syncModel.insertHttpSyncs({m_env->syncModel.makeRow(entity, m_tableName, body)}));
            },
            [] { return Result(); }, NV_FLOW_FAILED(WARNING, "REMOVEWAREHOUSEAPI"));
    });
}
