#include "orderstatusflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

OrderStatusFlow::OrderStatusFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args))
    , m_uuid(m_args.value(QLatin1String("uuid")).toString())
    , m_statusName(m_args.value(QLatin1String("statusName")).toString())
{
}

QFuture<QList<QJSValue>> OrderStatusFlow::run()
{
    return FlowRun::onWriter(
        m_env->flowWriter,
        [this] {
            const Order found = m_logicService->order(m_uuid).order().result();
            if (found.uuid.isEmpty())
                throw TextException(QObject::tr("Неудалось найти заказ"), QString());

            m_order = found;
            // The order's own status changes nothing: nothing is stored or
            // queued, so a newer updated_at alone never travels to the
            // other terminals and hides a step they missed.
            if (found.status == m_statusName)
                return;
            m_order.set_status(m_statusName);
            m_order.updated_at = changeStamp(found.updated_at, now());
            EntityRepo::insert(m_order).waitForFinished();
            m_env->syncModel.insert(m_order).waitForFinished();
        },
        [this]() -> FlowRun::Result {
            m_env->notifyTablesChanged<Order>();
            m_env->selectStoredOrder(m_order);
            return {};
        },
        NV_FLOW_FAILED(CRITICAL, "ORDERSTATUS"));
}
