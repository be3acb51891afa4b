/*
 * Logs out by putting a default user in the environment, then answers at once without a pool task
 * or transaction.
 */
#include "logoutuserflow.h"

#include "appcore/appenv.h"
#include "entities/user.h"
#include "flows/flowsteps.h"

LogoutUserFlow::LogoutUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("logout_user_flow"))
{
}

QFuture<QList<QJSValue>> LogoutUserFlow::run()
{
    m_env->user.set(User());
    return FlowSteps::ready({});
}
