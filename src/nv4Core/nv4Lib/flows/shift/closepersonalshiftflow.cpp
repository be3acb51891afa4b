#include "closepersonalshiftflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "flows/flowbodysupport.h"
#include "flows/shift/sessionshift.h"
#include "models/shiftmodel.h"
#include "models/syncmodel.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"
#include "shared/sqltransaction.h"

using namespace FlowBody;

ClosePersonalShiftFlow::ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("close_personal_shift_flow"))
    , m_shiftModel(env ? &env->shiftModel : nullptr)
    , m_uuid(argUuid(m_args, QStringLiteral("uuid"), env ? env->personalShift.value().uuid : QString()))
    , m_closeDate(argInt64(m_args, QStringLiteral("close_date"), now()))
{
}

QFuture<QList<QJSValue>> ClosePersonalShiftFlow::run()
{
    AppEnv *env = m_env;
    ShiftModel *shiftModel = m_shiftModel;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    const QString uuid = m_uuid;
    const qint64 closeDate = m_closeDate;

    return runOnPool([=]() -> Result {
        SqlTransaction tx;
        bool shiftListChanged = false;
        try {
            tx.begin();

            const auto allowed = access->can(BusinessAccessService::ClosePersonalShift, QVariant());
            if (!allowed.second)
                throw TextException(QObject::tr("Невозможно закрыть личную смену!"), allowed.first);

            Shift shift = await(logic->personalShift(uuid).shift());
            if (shift.uuid.isEmpty())
                throw TextException(QObject::tr("Невозможно закрыть личную смену!"),
                                    QObject::tr("Смена не найдена"));
            shift.set_updated_at(closeDate);
            shift.set_closed_at(closeDate);

            shiftListChanged = true;
            await(shiftModel->insert(shift));
            await(env->syncModel.insert(shift));
            tx.commit();

            env->notifyTablesChanged<Shift>();
            // Another user's shift closed from here does not become this
            // session's personal shift.
            if (shift.user_id == env->user.value().id)
                setSessionShift(env->personalShift, shift);
            return Result();
        } catch (const AppException &e) {
            tx.rollback();
            if (shiftListChanged)
                shiftModel->update().waitForFinished();
            NV_LOG_WARNING("[FLOW][CLOSEPERSONALSHIFT] status=error msg=" << e.message()
                                                                          << " desc=" << e.description());
            return failure(e);
        }
    });
}
