/*
 * Joins the money maths to the environment: discount calls and the bonus calls that need menu
 * limits get a lookup into its menu model, and the two filtered lists are fed by its discount
 * model. The client percentage is worked out here, from LogicService queries that build on each
 * other's results. No operation writes to the service's members.
 */
#include "mathcoreservice.h"

#include "appcore/appenv.h"
#include "discountdistributor.h"
#include "entities/client.h"
#include "services/logic/logicservice.h"

MathCoreService::MathCoreService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_logic(logic)
{
    // Without an environment the lists get no source model and stay empty.
    if (m_env) {
        m_discountReceiptItemViewModel.setSourceModel(&m_env->discountModel);
        m_discountReceiptViewModel.setSourceModel(&m_env->discountModel);
    }
}

MathCoreService::~MathCoreService() = default;

DiscountReceiptItemViewModel *MathCoreService::discountReceiptItemViewModel()
{
    return &m_discountReceiptItemViewModel;
}

DiscountReceiptViewModel *MathCoreService::discountReceiptViewModel()
{
    return &m_discountReceiptViewModel;
}

void MathCoreService::run() {}

void MathCoreService::stop() {}

MenuLookup MathCoreService::menuLookup() const
{
    // The lambda captures the environment pointer and not the service, so a lookup may outlive the
    // service but not the environment.
    const AppEnv *env = m_env;
    if (!env)
        return {};
    return [env](int id) { return env->menuModel.byId(id); };
}

MathCoreResult MathCoreService::distributeDiscount(const MathCoreInput &input)
{
    // A temporary distributor for the call means that concurrent calls share no distributor state.
    return DiscountDistributor(m_env).distribute(input);
}

int MathCoreService::clientDiscountPercent(const QString &clientUuid)
{
    if (clientUuid.isEmpty() || !m_logic)
        return 0;
    const Client client = m_logic->client(clientUuid).client().result();
    // A missing client shows as an empty uuid; stopping here keeps its discount_id from being
    // looked up.
    if (client.uuid.isEmpty())
        return 0;
    const Discount discount = m_logic->discount(client.discount_id).discount().result();
    if (!discount.isValid() || discount.type != Discount::TYPE_CLIENT_SIMPLE)
        return 0;

    // The discount's own percent stands unless a step is found. With a percent of 500 and steps of
    // 700 above 10000 and 1000 above 50000, a total_spent of 20000 gives 700, while exactly 10000
    // still gives 500.
    int percent = discount.percent;
    if (discount.is_steps) {
        const DiscountStep step =
            m_logic->discountStep(0).discountStepByAmount(discount.id, client.total_spent).result();
        if (step.isValid())
            percent = step.percent;
    }
    return percent;
}

qint64 MathCoreService::calculateBonusesForClient(const Discount &discount,
                                                  const DiscountStep &step,
                                                  const QList<ReceiptItem> &items)
{
    return BonusMath::calculateBonusesForClient(discount, step, items, menuLookup());
}

qint64 MathCoreService::sumReplenishmentBonuses(const QList<ReceiptItem> &items)
{
    return BonusMath::sumReplenishmentBonuses(items);
}

qint64 MathCoreService::sumExpenseBonuses(const QList<ReceiptItem> &items)
{
    return BonusMath::sumExpenseBonuses(items);
}

qint64 MathCoreService::maxCanExpenseBonuses(const QList<ReceiptItem> &items,
                                             const Discount &discount)
{
    return BonusMath::maxCanExpenseBonuses(items, discount, menuLookup());
}

QList<ReceiptItem> MathCoreService::accureReplenishmentBonus(const QList<ReceiptItem> &items,
                                                             const Discount &discount,
                                                             const DiscountStep &step, bool add)
{
    return BonusMath::accureReplenishmentBonus(items, discount, step, add, menuLookup());
}

ExpenseBonusResult MathCoreService::accureExpenseBonus(const QList<ReceiptItem> &items,
                                                       qint64 amount, bool add)
{
    return BonusMath::accureExpenseBonus(items, amount, add, menuLookup());
}
