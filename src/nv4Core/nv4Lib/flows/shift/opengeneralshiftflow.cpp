/*
 * Creates a general shift with its opening balances and makes it the session's current one. The
 * transaction body fills a shift variable step by step and stores it together with the amount
 * rows; the success step puts that same object into the session, so the session changes only after
 * the commit. The body does not look for a general shift that is already open; whether opening is
 * allowed rests on the access check at its start.
 */
#include "opengeneralshiftflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "flows/flowbodysupport.h"
#include "flows/flowrun.h"
#include "flows/shift/cashbalance.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"

using namespace FlowBody;

// A missing uuid is replaced by a new one here, once, so the shift, its amounts and the session
// all carry the same value.
OpenGeneralShiftFlow::OpenGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("open_general_shift_flow"))
    , m_userId(argInt(m_args, QStringLiteral("user_id"), env ? env->user.value().id : 0))
    , m_uuid(argUuid(m_args, QStringLiteral("uuid"), newUuid()))
    , m_openDate(argInt64(m_args, QStringLiteral("open_date"), now()))
    , m_comment(argString(m_args, QStringLiteral("comment"), QString()))
    , m_cashBalance(argArray(m_args, QStringLiteral("cash_balance_json")))
{
}

QFuture<QList<QJSValue>> OpenGeneralShiftFlow::run()
{
    AppEnv *env = m_env;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    // The raw arguments go along because the body has to tell an absent "number" from one that was
    // given.
    const QJsonObject args = m_args;
    const int userId = m_userId;
    const QString uuid = m_uuid;
    const qint64 openDate = m_openDate;
    const QString comment = m_comment;
    const QJsonArray cashBalance = m_cashBalance;

    return runOnPool([=]() -> Result {
        bool shiftListChanged = false;
        Shift shift;
        return FlowRun::inTransaction(
            [&] {
                const auto allowed = access->can(BusinessAccessService::OpenShift, QVariant());
                if (!allowed.second)
                    throw TextException(QObject::tr("Невозможно открыть смену!"), allowed.first);

                // The user must be known to the user model, as the id is recorded both as the
                // shift's user and as its creator.
                const User user = env->userModel.byId(userId);
                if (!user.isValid())
                    throw TextException(QObject::tr("Пользователь не найден!"), QString());

                shift.uuid = uuid;
                shift.set_parent_uuid(QString());
                shift.set_type(Shift::GENERAL_TYPE);
                shift.set_user_id(user.id);

                // The next number is worked out first and replaced when the caller names one: with
                // 42 next, "number": 7 gives 7, and so does the text "7". Mere presence of the key
                // decides, so null or text that is no number gives 0.
                int number = await(logic->shift(QString()).nextGeneralShiftNumber());
                if (args.contains(QStringLiteral("number")))
                    number = args.value(QStringLiteral("number")).toVariant().toInt();
                shift.set_number(number);

                shift.set_is_fiscal(false);
                shift.set_created_by(user.id);
                // Both times of the shift come from the open date, whereas the amount rows below
                // are stamped by the terminal's clock; with a past open date they differ.
                shift.set_created_at(openDate);
                shift.set_updated_at(openDate);
                shift.set_closed_at(0);

                const CashBalance balance = CashBalance::read(cashBalance, shift.uuid, ShiftAmount::TYPE_CREATED,
                                                              env->nowSeconds());
                // The total has to be known before the shift is inserted, since it is stored in
                // the shift's own row.
                shift.set_created_amount(balance.total);
                shift.set_created_comment(comment);

                // From here on a failure may leave a rolled-back shift in the list, even if the
                // insert itself is what fails.
                shiftListChanged = true;
                await(env->shiftModel.insert(shift));
                await(env->syncModel.insert(shift));
                await(EntityRepo::insert(balance.amounts));
                await(env->syncModel.insert(balance.amounts));
            },
            [&]() -> Result {
                env->notifyTablesChanged<Shift, ShiftAmount>();
                env->generalShift.set(shift);
                // A personal shift held by the session belongs to the time before this general
                // shift, so it is replaced by an empty one.
                env->personalShift.set(Shift());
                return flag(false);
            },
            [&](const AppException &e) {
                // The list took rows that were rolled back: it is read again.
                if (shiftListChanged)
                    env->shiftModel.update().waitForFinished();
                return NV_FLOW_FAILED(WARNING, "OPENGENERALSHIFT")(e);
            });
    });
}
