/*
 * Replaces the session's selected order with an empty Order and answers through
 * FlowSteps::ready(), without a query or a transaction.
 */
#include "resetselectedorderflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowsteps.h"

ResetSelectedOrderFlow::ResetSelectedOrderFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("reset_selected_order"))
{
}

QFuture<QList<QJSValue>> ResetSelectedOrderFlow::run()
{
    m_env->order.set(Order());
    return FlowSteps::ready({QJSValue(false)});
}
