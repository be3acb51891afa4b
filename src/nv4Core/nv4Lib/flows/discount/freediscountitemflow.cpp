/*
 * Applies a discount entered by hand to the listed items. body() checks the order and the list,
 * then gives changeListedItems() a step that computes each item's discount and clears its stored
 * discount id.
 */
#include "freediscountitemflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

FreeDiscountItemFlow::FreeDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("free_discount_item_flow"))
{
    m_type = argText(m_args, QStringLiteral("type"));
    m_value = argWhole(m_args, QStringLiteral("value"));
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> FreeDiscountItemFlow::run()
{
    // Both lambdas capture `this`, so the flow object has to live until the returned future is
    // finished.
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); }, [this] { return committed(); },
                             NV_FLOW_FAILED(WARNING, "FREEDISCOUNTITEM"));
}

void FreeDiscountItemFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ!"));
    checkListed(m_uuids);
    // Scope 0 goes with the item mode, where each item is reduced by itself. A "percent" value of
    // 15 becomes 1500 hundredths.
    const DiscountParams params = freeParams(m_type, m_value, 0);
    changeListedItems(m_uuids, [&](const QList<ReceiptItem> &listed, const QList<ReceiptItemRecipeChange> &changes) {
        MathCoreResult result = discountEachItem(listed, changes, params);
        // A free discount belongs to no stored discount.
        for (ReceiptItem &item : result.items)
            item.set_discount_id(0);
        return ItemChanges{result.items, result.recipeChanges};
    });
}
