/*
 * Closes the open personal shifts and then the general one as a single job on the pool. The
 * constructor settles the arguments and their defaults, the transaction body checks, changes and
 * stores the rows, and one of two closing steps follows: success updates the session, failure
 * repairs the shift list. These steps share the job's local variables by reference, so the success
 * step relies on the general shift and the list that the body has filled in.
 */
#include "closegeneralshiftflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "flows/flowbodysupport.h"
#include "flows/flowrun.h"
#include "flows/shift/cashbalance.h"
#include "flows/shift/sessionshift.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"

using namespace FlowBody;

// Defaults are fixed here, not when the job runs: a missing close_date means the moment the flow
// was created. Without an environment the default user id is 0.
CloseGeneralShiftFlow::CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("close_general_shift_flow"))
    , m_userId(argInt(m_args, QStringLiteral("user_id"), env ? env->user.value().id : 0))
    , m_closeDate(argInt64(m_args, QStringLiteral("close_date"), now()))
    , m_comment(argString(m_args, QStringLiteral("comment"), QString()))
    , m_cashBalance(argArray(m_args, QStringLiteral("cash_balance_json")))
{
}

QFuture<QList<QJSValue>> CloseGeneralShiftFlow::run()
{
    // Members are copied to locals so that the [=] lambda captures values and not this; naming a
    // member inside it would tie the pool job to the flow's lifetime.
    AppEnv *env = m_env;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    const int userId = m_userId;
    const qint64 closeDate = m_closeDate;
    const QString comment = m_comment;
    const QJsonArray cashBalance = m_cashBalance;

    return runOnPool([=]() -> Result {
        bool shiftListChanged = false;
        Shift general;
        QList<Shift> shifts;
        return FlowRun::inTransaction(
            [&] {
                const auto allowed = access->can(BusinessAccessService::CloseShift, QVariant());
                if (!allowed.second)
                    throw TextException(QObject::tr("Невозможно закрыть смену"), allowed.first);

                // The user is only checked; no field of the shifts records it.
                if (!env->userModel.byId(userId).isValid())
                    throw TextException(QObject::tr("Пользователь не найден"), QString());

                const qint64 now = env->nowSeconds();
                const QList<Shift> openPersonal = await(logic->shift(QString()).personalShifts());
                // The loop variable is a copy, so each shift has to be changed before it is
                // appended.
                for (Shift personal : openPersonal) {
                    personal.set_closed_at(closeDate);
                    // Two times are at work: closed_at takes the caller's close date, which may
                    // lie in the past, while updated_at is derived from the stored stamp and the
                    // terminal's clock.
                    personal.set_updated_at(changeStamp(personal.updated_at, now));
                    shifts.append(personal);
                }

                // The personal shifts have so far been changed only in memory, so a refusal here
                // leaves no row written.
                general = await(logic->shift(QString()).shift());
                if (general.uuid.isEmpty())
                    throw TextException(QObject::tr("Невозможно закрыть смену"),
                                        QObject::tr("Общая смена не найдена"));
                general.set_closed_at(closeDate);
                general.set_updated_at(changeStamp(general.updated_at, now));
                general.set_is_fiscal(false);

                // The balance is read before the shifts are stored because its total is a field of
                // the general shift: amounts of 5000 and 1500 make a closed amount of 6500.
                const CashBalance balance = CashBalance::read(cashBalance, general.uuid, ShiftAmount::TYPE_CLOSED, now);
                general.set_closed_amount(balance.total);
                general.set_closed_comment(comment);
                // Appending copies the shift, so fields set after this line would be missing from
                // the stored row.
                shifts.append(general);

                // Set before the insert, because an insert that fails midway may already have
                // touched the list. Refusals above leave it false and skip the reload.
                shiftListChanged = true;
                await(env->shiftModel.insert(shifts));
                await(env->syncModel.insert(shifts));
                await(EntityRepo::insert(balance.amounts));
                await(env->syncModel.insert(balance.amounts));
            },
            [&]() -> Result {
                // The shift list shows the shifts itself; only the amounts are announced.
                env->notifyTablesChanged<ShiftAmount>();
                setSessionShift(env->generalShift, general);
                const Shift personal = env->personalShift.value();
                if (personal.isOpened()) {
                    // As stored, when it was among the shifts closed here.
                    Shift closed = personal;
                    // Fallback for a session shift that was not among the rows closed above: only
                    // the session's copy is closed, with the close date also serving as the time
                    // for its stamp.
                    closed.set_closed_at(closeDate);
                    closed.set_updated_at(changeStamp(personal.updated_at, closeDate));
                    for (const Shift &shift : std::as_const(shifts)) {
                        if (shift.uuid == personal.uuid)
                            closed = shift;
                    }
                    setSessionShift(env->personalShift, closed);
                }
                return flag(false);
            },
            [&](const AppException &e) {
                // The list took rows that were rolled back: it is read again.
                if (shiftListChanged)
                    env->shiftModel.update().waitForFinished();
                return NV_FLOW_FAILED(WARNING, "CLOSEGENERALSHIFT")(e);
            });
    });
}
