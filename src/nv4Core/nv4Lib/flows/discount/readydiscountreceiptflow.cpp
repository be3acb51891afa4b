/*
 * Discounts a whole order in three steps: checkEditable runs first, scheduledDiscount and
 * storedParams then turn m_discountId into discount parameters, and spreadOverOrder applies them.
 * run() hands body() to the flow writer, with committed() supplying the answer.
 */
#include "readydiscountreceiptflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

DiscountReceiptFlow::DiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("discount_receipt_flow"))
{
    m_discountId = argWhole(m_args, QStringLiteral("discount_id"));
}

QFuture<QList<QJSValue>> DiscountReceiptFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); }, [this] { return committed(); },
                             NV_FLOW_FAILED(WARNING, "READYDISCOUNTRECEIPT"));
}

void DiscountReceiptFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ!"));
    spreadOverOrder(storedParams(scheduledDiscount(m_discountId), 1), m_discountId);
}
