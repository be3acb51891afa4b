#include "openpersonalshiftflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "flows/flowbodysupport.h"
#include "flows/flowrun.h"
#include "models/shiftmodel.h"
#include "models/syncmodel.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"

using namespace FlowBody;

OpenPersonalShiftFlow::OpenPersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("open_personal_shift_flow"))
    , m_shiftModel(env ? &env->shiftModel : nullptr)
    , m_userId(argInt(m_args, QStringLiteral("user_id"), env ? env->user.value().id : 0))
    , m_parentUuid(argUuid(m_args, QStringLiteral("parent_uuid"), env ? env->generalShift.value().uuid : QString()))
    , m_uuid(argUuid(m_args, QStringLiteral("uuid"), newUuid()))
    , m_openDate(argInt64(m_args, QStringLiteral("open_date"), now()))
{
}

QFuture<QList<QJSValue>> OpenPersonalShiftFlow::run()
{
    AppEnv *env = m_env;
    ShiftModel *shiftModel = m_shiftModel;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    const QJsonObject args = m_args;
    const int userId = m_userId;
    const QString parentUuid = m_parentUuid;
    const QString uuid = m_uuid;
    const qint64 openDate = m_openDate;

    return runOnPool([=]() -> Result {
        bool shiftListChanged = false;
        Shift shift;
        return FlowRun::inTransaction(
            [&] {
                const auto allowed = access->can(BusinessAccessService::OpenPersonalShift, QVariant());
                if (!allowed.second)
                    throw TextException(QObject::tr("Невозможно открыть личную смену!"), allowed.first);

                shift.uuid = uuid;
                shift.set_parent_uuid(parentUuid);

                int number = await(logic->shift(QString()).nextPersonalShiftNumber(userId));
                if (args.contains(QStringLiteral("number")))
                    number = args.value(QStringLiteral("number")).toVariant().toInt();
                shift.set_number(number);

                shift.set_type(Shift::PERSONAL_TYPE);
                shift.set_user_id(userId);
                shift.set_created_by(userId);
                shift.set_created_at(openDate);
                shift.set_updated_at(openDate);
                shift.set_closed_at(0);

                shiftListChanged = true;
                await(shiftModel->insert(shift));
                await(env->syncModel.insert(shift));
            },
            [&]() -> Result {
                env->notifyTablesChanged<Shift>();
                env->personalShift.set(shift);
                return flag(false);
            },
            [&](const AppException &e) {
                // The list took rows that were rolled back: it is read again.
                if (shiftListChanged)
                    shiftModel->update().waitForFinished();
                return NV_FLOW_FAILED(WARNING, "OPENPERSONALSHIFT")(e);
            });
    });
}
