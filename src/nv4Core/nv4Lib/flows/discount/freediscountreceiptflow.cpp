/*
 * Spreads a discount entered by hand over the whole order, once the order is known to be editable.
 */
#include "freediscountreceiptflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

FreeDiscountReceiptFlow::FreeDiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("free_discount_receipt_flow"))
{
    m_type = argText(m_args, QStringLiteral("type"));
    m_value = argNumber(m_args, QStringLiteral("value"));
}

QFuture<QList<QJSValue>> FreeDiscountReceiptFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); }, [this] { return committed(); },
                             NV_FLOW_FAILED(WARNING, "FREEDISCOUNTRECEIPT"));
}

void FreeDiscountReceiptFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ!"));
    // Scope 1 goes with the receipt mode, and id 0 clears the stored discount's link. A "percent"
    // value of 12.34 is kept as 1234 hundredths.
    spreadOverOrder(freeParams(m_type, m_value, 1), 0);
}
