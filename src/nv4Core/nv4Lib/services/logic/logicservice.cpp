/*
 * Hands out small query objects by value, each built on the spot from the key the caller passes,
 * so a call leaves nothing behind in the service. The one piece of shared state is an atomic
 * pointer to the general shift variable, set by the constructor through setGeneralShift() and read
 * by shift() when its uuid is empty.
 */
#include "logicservice.h"

#include "appcore/appenv.h"

LogicService::LogicService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
{
    // With a null environment the pointer keeps its initial null, and shift() then falls back to a
    // default Shift.
    if (env)
        setGeneralShift(&env->generalShift);
}

void LogicService::setGeneralShift(const EnvVariable<Shift> *variable)
{
    // Only the address is kept. A shift() call that loaded the previous pointer may still be
    // reading through it, so a replaced variable must stay alive until such calls have ended.
    m_generalShift.store(variable);
}

OrderLogic LogicService::order(const QString &uuid) const
{
    return OrderLogic(uuid);
}

ReceiptLogic LogicService::receipt(const QString &uuid) const
{
    return ReceiptLogic(uuid);
}

ReceiptItemLogic LogicService::receiptItem(const QString &uuid) const
{
    return ReceiptItemLogic(uuid);
}

KegLogic LogicService::keg(const QString &uuid) const
{
    return KegLogic(uuid);
}

KegActionLogic LogicService::kegAction(const QString &uuid) const
{
    return KegActionLogic(uuid);
}

MenuLogic LogicService::menu(int id) const
{
    return MenuLogic(id);
}

ShiftLogic LogicService::personalShift(const QString &uuid) const
{
    // Unlike shift(), there is no fallback here, so an empty uuid never turns into the general
    // shift.
    return ShiftLogic(uuid);
}

ShiftLogic LogicService::shift(const QString &uuid) const
{
    if (!uuid.isEmpty())
        return ShiftLogic(uuid);
    // Loaded once into a local, so that the null test and the read use the same pointer even if
    // setGeneralShift() runs in between.
    const EnvVariable<Shift> *variable = m_generalShift.load();
    const Shift general = variable ? variable->value() : Shift();
    return ShiftLogic(general.uuid);
}

ReceiptPaymentLogic LogicService::receiptPayment(const QString &uuid) const
{
    return ReceiptPaymentLogic(uuid);
}

OrderStatusLogic LogicService::orderStatus(const QString &name) const
{
    return OrderStatusLogic(name);
}

RecipeChangeLogic LogicService::recipeChange(const QString &uuid) const
{
    return RecipeChangeLogic(uuid);
}

NomenclatureLogic LogicService::nomenclature(int id) const
{
    return NomenclatureLogic(id);
}

RecipeLogic LogicService::recipe(int id) const
{
    return RecipeLogic(id);
}

RecipeChangeToLogic LogicService::recipeChangeTo(int id) const
{
    return RecipeChangeToLogic(id);
}

DiscountLogic LogicService::discount(int id) const
{
    return DiscountLogic(id);
}

DiscountStepLogic LogicService::discountStep(int id) const
{
    return DiscountStepLogic(id);
}

ClientLogic LogicService::client(const QString &uuid) const
{
    return ClientLogic(uuid);
}

PaymentTypeLogic LogicService::paymentType(int id) const
{
    return PaymentTypeLogic(id);
}

DepartmentLogic LogicService::department(int id) const
{
    return DepartmentLogic(id);
}

TableBookingLogic LogicService::tableBooking(const QString &uuid) const
{
    return TableBookingLogic(uuid);
}

TableLogic LogicService::table(const QString &uuid) const
{
    return TableLogic(uuid);
}

ReceiptItemStatusAtlLogic LogicService::receiptItemStatusAt(const QString &uuid) const
{
    return ReceiptItemStatusAtlLogic(uuid);
}

TapLogic LogicService::tap(QString id) const
{
    // The id arrives by value and is moved on, which saves a second copy of the text.
    return TapLogic(std::move(id));
}

void LogicService::run()
{
}

void LogicService::stop()
{
}
