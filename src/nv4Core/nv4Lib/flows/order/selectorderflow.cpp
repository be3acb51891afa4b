/*
 * Looks an order up by uuid and, once the future delivers it, puts it into the session as the
 * selected order. run() only sets up the chain and returns its future.
 */
#include "selectorderflow.h"

#include <QCoreApplication>

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowsteps.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"

using namespace FlowSteps;

SelectOrderFlow::SelectOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("select_order_flow"))
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
{
}

QFuture<QList<QJSValue>> SelectOrderFlow::run()
{
    // The continuation captures this copy and not the flow, so it touches no member after run()
    // has returned.
    AppEnv *env = m_env;
    return chain(m_logicService->order(m_uuid)
        .order())
        .then(QCoreApplication::instance(),
              [env](const Order &order) -> Result {
                  // A missing order is an ordinary answer, not an exception: nothing is logged
                  // here and the current selection stays.
                  if (order.uuid.isEmpty())
                      return {QJSValue(tr("Заказ не найден"))};
                  env->order.set(order);
                  return {};
              })
        .onFailed(QCoreApplication::instance(), [](const AppException &e) -> Result {
            NV_LOG_CRITICAL("[FLOW][SELECTORDER] status=error msg=" << e.message()
                                                                    << " desc=" << e.description());
            return failure(e);
        });
}
