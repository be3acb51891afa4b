/*
 * Applies a stored discount to the listed items, provided its schedule allows it and no item falls
 * below its menu item's minimum price. The price check runs inside the step given to
 * changeListedItems(), so a refusal comes before any row is written.
 */
#include "readydiscountitemflow.h"

#include <QHash>

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

ReadyDiscountItemFlow::ReadyDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("ready_discount_item_flow"))
{
    m_id = argWhole(m_args, QStringLiteral("id"));
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> ReadyDiscountItemFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); }, [this] { return committed(); },
                             NV_FLOW_FAILED(WARNING, "READYDISCOUNTITEM"));
}

void ReadyDiscountItemFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ!"));
    checkListed(m_uuids);
    // The schedule is checked first, then the discount's size; scope 0 selects the item mode.
    const DiscountParams params = storedParams(scheduledDiscount(m_id), 0);
    changeListedItems(m_uuids, [&](const QList<ReceiptItem> &listed, const QList<ReceiptItemRecipeChange> &changes) {
        MathCoreResult result = discountEachItem(listed, changes, params);
        // Caches the minimum price per menu item, so several rows of the same dish cost one
        // lookup.
        QHash<int, qint64> minPrices;
        for (ReceiptItem &item : result.items) {
            // Each item is judged by its own menu item (none: no floor).
            if (!minPrices.contains(item.menu_id))
                minPrices.insert(item.menu_id, await(m_logicService->menu(item.menu_id).menu()).min_price);
            // The minimum is per unit: a quantity of 2 at 15000 needs a total of at least 30000,
            // so 30000 passes and 29999 is refused.
            const double floor = item.quantity * double(minPrices.value(item.menu_id));
            if (floor > double(item.total))
                throw TextException(tr("Невозможно применить скидку"), tr("Цена должна быть выше минимальной"));
            item.set_discount_id(m_id);
        }
        return ItemChanges{result.items, result.recipeChanges};
    });
}
