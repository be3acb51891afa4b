/*
 * Logs a user in on a pool thread and fills the session from the result. The user model is
 * refreshed first, then the user is found by PIN or by the remembered id, and the shifts are
 * looked up last, since the personal one depends on the user found. An AppException on the way is
 * logged and becomes the flow's answer.
 */
#include "initflow.h"

#include <QJsonDocument>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "flows/flowbodysupport.h"
#include "models/usermodel.h"
#include "repos/envrepo.h"
#include "services/env/iconfig.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"
#include "services/syncdb/waiterconfig.h"

using namespace FlowBody;

InitUserFlow::InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("init_user_flow"))
    , m_userModel(env ? &env->userModel : nullptr)
    , m_code(m_args.value(QStringLiteral("code")).toString())
{
}

QFuture<QList<QJSValue>> InitUserFlow::run()
{
    // The task captures these local copies by value and so does not reach into the flow object
    // while it runs on the pool.
    AppEnv *env = m_env;
    UserModel *users = m_userModel;
    LogicService *logic = m_logicService;
    const QString code = m_code;

    return runOnPool([=]() -> Result {
        try {
            // Waits for the refresh to end, because both look-ups below read this model.
            users->update().waitForFinished();

            User user;
            if (code.isEmpty()) {
                // The remembered user; an id that no user has gives the
                // default user, who is logged in all the same.
                user = users->byId(env->waiterConfig.value().user_id);
            } else {
                // An unmatched PIN returns before the configuration row or the session is touched.
                user = users->byPinCode(code);
                if (!user.isValid())
                    return flag(true);

                // This temporary object only supplies the row's key; the configuration itself is
                // built from the stored text, so the new user id is put into what was saved
                // before.
                const QString key = WaiterConfig(NetworkInterfaceList()).name();
                const QString stored = ENVRepo::selectENV(key);
                WaiterConfig config(IConfig::objectFromStored(stored.toUtf8()));
                config.user_id = user.id;
                ENVRepo::insertENV(key, QString::fromUtf8(QJsonDocument(config.toJSON()).toJson(QJsonDocument::Compact)));
            }

            env->user.set(user);

            // A general shift already in the session is kept; the look-up runs only when there is
            // none.
            if (env->generalShift.value().uuid.isEmpty()) {
                const Shift general = await(logic->shift(QString()).lastGeneral());
                if (!general.uuid.isEmpty())
                    env->generalShift.set(general);
            }

            const Shift personal = await(logic->shift(QString()).personalByUserId(user.id));
            // Set even when nothing was found: the empty Shift replaces the personal shift of
            // whoever was logged in before.
            env->personalShift.set(personal.uuid.isEmpty() ? Shift() : personal);
            return flag(false);
        } catch (const AppException &e) {
            NV_LOG_CRITICAL("[FLOW][INIT] status=error msg=" << e.message() << " desc=" << e.description());
            return failure(e);
        }
    });
}
