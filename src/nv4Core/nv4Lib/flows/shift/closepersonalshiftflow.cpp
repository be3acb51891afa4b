/*
 * Closes one shift, found by uuid, in a transaction on the pool. The body leaves the changed shift
 * in a local variable that the success step reads after the commit, to announce the table and, for
 * the session's own user, to refresh the session. The failure step uses a second shared variable
 * to tell whether the shift list has to be read again.
 */
#include "closepersonalshiftflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "flows/flowbodysupport.h"
#include "flows/flowrun.h"
#include "flows/shift/sessionshift.h"
#include "models/shiftmodel.h"
#include "models/syncmodel.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"

using namespace FlowBody;

// The uuid and the time are settled at creation, so a later change of the session's personal shift
// does not redirect the command. Without an environment the model is null and the default uuid
// empty.
ClosePersonalShiftFlow::ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("close_personal_shift_flow"))
    , m_shiftModel(env ? &env->shiftModel : nullptr)
    , m_uuid(argUuid(m_args, QStringLiteral("uuid"), env ? env->personalShift.value().uuid : QString()))
    , m_closeDate(argInt64(m_args, QStringLiteral("close_date"), now()))
{
}

QFuture<QList<QJSValue>> ClosePersonalShiftFlow::run()
{
    // The pool job works on these copies and does not reach back into the flow object.
    AppEnv *env = m_env;
    ShiftModel *shiftModel = m_shiftModel;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    const QString uuid = m_uuid;
    const qint64 closeDate = m_closeDate;

    return runOnPool([=]() -> Result {
        bool shiftListChanged = false;
        Shift shift;
        return FlowRun::inTransaction(
            [&] {
                const auto allowed = access->can(BusinessAccessService::ClosePersonalShift, QVariant());
                if (!allowed.second)
                    throw TextException(QObject::tr("Невозможно закрыть личную смену!"), allowed.first);

                shift = await(logic->personalShift(uuid).shift());
                if (shift.uuid.isEmpty())
                    throw TextException(QObject::tr("Невозможно закрыть личную смену!"),
                                        QObject::tr("Смена не найдена"));
                // The stamp follows the terminal's clock and the stored updated_at, not the close
                // date: closing a shift with yesterday's date still counts as a change made now.
                shift.set_updated_at(changeStamp(shift.updated_at, env->nowSeconds()));
                shift.set_closed_at(closeDate);

                // Raised before the insert, so that a failure inside the insert also leads to a
                // reload; a refused or unknown shift has not touched the list.
                shiftListChanged = true;
                await(shiftModel->insert(shift));
                await(env->syncModel.insert(shift));
            },
            [&]() -> Result {
                env->notifyTablesChanged<Shift>();
                // Another user's shift closed from here does not become this
                // session's personal shift.
                if (shift.user_id == env->user.value().id)
                    setSessionShift(env->personalShift, shift);
                return Result();
            },
            [&](const AppException &e) {
                // The list took rows that were rolled back: it is read again.
                if (shiftListChanged)
                    shiftModel->update().waitForFinished();
                return NV_FLOW_FAILED(WARNING, "CLOSEPERSONALSHIFT")(e);
            });
    });
}
