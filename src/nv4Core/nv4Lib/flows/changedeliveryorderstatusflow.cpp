/*
 * Advances or cancels one order: the constructor reads the arguments, run() hands body() to the
 * environment's flow writer, and body() loads the order, asks nextStatus() for the new status,
 * then stores and queues the row. The table is announced in the success step, after body().
 */
#include "changedeliveryorderstatusflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

namespace {

// The status an order in `status` moves to.
QString nextStatus(const QString &status, bool cancel)
{
    if (cancel)
        return QStringLiteral("closed");
    static const QStringList chain = {
        QStringLiteral("created"), QStringLiteral("production"), QStringLiteral("preparation"),
        QStringLiteral("produced"), QStringLiteral("to_client"), QStringLiteral("given"),
    };
    const qsizetype at = chain.indexOf(status);
    // indexOf() gives -1 for a status outside the chain, which is then returned unchanged.
    // "produced" is at 3 and moves to "to_client" at 4; "given" is at 5, and 5 + 1 is not below 6,
    // so it stays.
    return at >= 0 && at + 1 < chain.size() ? chain.at(at + 1) : status;
}

} // namespace

ChangeDeliveryOrderStatusFlow::ChangeDeliveryOrderStatusFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QString())
{
    m_orderUuid = argText(m_args, QStringLiteral("order_uuid"));
    m_cancel = argTrue(m_args, QStringLiteral("cancel_order"));
}

QFuture<QList<QJSValue>> ChangeDeliveryOrderStatusFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Order>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "CHANGEDELIVERYORDERSTATUS"));
}

void ChangeDeliveryOrderStatusFlow::body()
{
    const qint64 stamp = now();
    // The selected order is looked up when the body runs, not when the flow is created, so a
    // selection changed in between counts.
    const QString uuid = m_orderUuid.isEmpty() ? m_env->order.value().uuid : m_orderUuid;
    Order order = await(m_logicService->order(uuid).order());
    // A row is never made up for an order that is not stored.
    if (order.uuid.isEmpty())
        throw TextException(tr("Неудалось найти заказ"), QString());
    order.set_updated_at(changeStamp(order.updated_at, stamp));
    const QString next = nextStatus(order.status, m_cancel);
    // An unchanged status is not set again, but the order is still stored and queued below with
    // its new stamp.
    if (m_cancel || next != order.status)
        order.set_status(next);
    storeAndQueue(m_env->syncModel, order);
}
