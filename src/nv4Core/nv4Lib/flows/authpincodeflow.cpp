#include "authpincodeflow.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "flows/flowsteps.h"
#include "models/usermodel.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"
#include "shared/handoff.h"

using namespace FlowSteps;

AuthPinCodeFlow::AuthPinCodeFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_pincode_flow"))
    , m_userModel(env ? &env->userModel : nullptr)
    , m_shiftModel(env ? &env->shiftModel : nullptr)
    , m_code(m_args.value(QStringLiteral("code")).toString())
{
}

QFuture<QList<QJSValue>> AuthPinCodeFlow::run()
{
    const User user = m_userModel->byPinCode(m_code);
    if (!user.isValid())
        return ready({QJSValue(true)});

    m_env->user.set(user);

    AppEnv *env = m_env;
    LogicService *logic = m_logicService;
    const int userId = user.id;
    return poolRun([env, logic, userId]() -> Result {
        try {
            if (env->generalShift.value().uuid.isEmpty()) {
                const Shift general = await(logic->shift(QString()).lastGeneral());
                if (!general.uuid.isEmpty())
                    env->generalShift.set(general);
            }
            const Shift personal = await(logic->shift(QString()).personalByUserId(userId));
            env->personalShift.set(personal.uuid.isEmpty() ? Shift() : personal);
        } catch (const AppException &e) {
            NV_LOG_WARNING("[FLOW][AUTHPINCODE] status=error msg=" << e.message()
                                                                   << " desc=" << e.description());
            return failure(e);
        }
        return {QJSValue(false)};
    });
}
