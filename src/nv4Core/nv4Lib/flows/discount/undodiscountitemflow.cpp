/*
 * Takes the item-level discount off listed items and rebuilds their totals and unit prices. run()
 * sends body() to the flow writer; body() makes its checks, then gives changeListedItems a
 * callback that returns altered copies of the modifiers and items. Modifiers are worked out first
 * because the item totals are summed from them.
 */
#include "undodiscountitemflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logs/businessaccessservice.h"

using namespace ItemFlow;

UndoDiscountItemFlow::UndoDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("undo_discount_item_flow"))
{
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> UndoDiscountItemFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); }, [this] { return committed(); },
                             NV_FLOW_FAILED(WARNING, "UNDODISCOUNTITEM"));
}

void UndoDiscountItemFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ"));
    checkListed(m_uuids);
    const auto [text, allowed] =
        m_businessAccessService->can(BusinessAccessService::UndoDiscountItem, m_uuids.first().toString());
    if (!allowed)
        throw TextException(tr("Невозможно отменить скидку"), text);

    const qint64 stamp = now();
    changeListedItems(m_uuids, [stamp](const QList<ReceiptItem> &listed,
                                       const QList<ReceiptItemRecipeChange> &listedChanges) {
        ItemChanges out;
        // The modifiers give their item discount back first.
        for (ReceiptItemRecipeChange change : listedChanges) {
            // A removed modifier skips the refund but is still appended, so the sum below counts
            // its total.
            if (!change.is_removed) {
                // d keeps the old discount, since the next line zeroes the field before the total
                // gets it back.
                const qint64 d = change.discount_amount;
                change.set_discount_amount(0);
                change.set_total(change.total + d);
                change.set_price(unitPrice(change.total, change.quantity));
            }
            out.changes.append(change);
        }
        for (ReceiptItem item : listed) {
            qint64 total = truncKopecks(double(item.menu_price + item.recipe_price) * item.quantity
                                        - double(item.discount_receipt));
            // A modifier's receipt share is added back, so only the item's discount_receipt lowers
            // the total. Price 10000 times 2 less 500 is 19500; a modifier with total 900 and
            // share 100 makes 20500.
            for (const ReceiptItemRecipeChange &change : std::as_const(out.changes)) {
                if (change.receipt_item_uuid == item.uuid)
                    total += change.total + change.discount_receipt_amount;
            }
            item.set_discount_amount(0);
            item.set_discount_id(0);
            item.set_discount_base_percent(0.0);
            item.set_discount_base_sum(0);
            item.updated_at = stamp;
            item.set_price(unitPrice(total, item.quantity));
            item.set_total(total);
            out.items.append(item);
        }
        return out;
    });
}
