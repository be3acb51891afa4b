/*
 * Removes an order's receipt discount by recomputing its rows in memory and handing them to
 * persistResult in one MathCoreResult. run() splits the work into two callbacks on the flow
 * writer: body() does the checks and changes, and the second callback builds the answer from the
 * flag body() returned. A refused right leads to the client exception, which either throws or ends
 * with no write.
 */
#include "undodiscountreceiptflow.h"

#include "appcore/appenv.h"
#include "entities/client.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"

#include <memory>

using namespace ItemFlow;

UndoDiscountReceiptFlow::UndoDiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("undo_discount_receipt_flow"))
{
    m_isChangeClient = argTrue(m_args, QStringLiteral("is_change_client"));
}

QFuture<QList<QJSValue>> UndoDiscountReceiptFlow::run()
{
    // Both callbacks share this flag on the heap, because run() returns a future and its own
    // locals may be gone by the time they run.
    auto written = std::make_shared<bool>(false);
    return FlowRun::onWriter(m_env->flowWriter,
                             [this, written] { *written = body(); },
                             [this, written]() -> Result { return *written ? committed() : Result(); },
                             NV_FLOW_FAILED(WARNING, "UNDODISCOUNTRECEIPT"));
}

bool UndoDiscountReceiptFlow::body()
{
    checkEditable(tr("Невозможно изменить заказ"));
    const Order order = storedOrder();
    const auto [refusal, allowed] = m_businessAccessService->can(BusinessAccessService::UndoDiscountReceipt);
    if (!allowed) {
        // No receipt discount: only a client's own discount may be dropped,
        // and only while the client is being changed.
        const Client client = await(m_logicService->client(order.client_uuid).client());
        if (client.uuid.isEmpty())
            throw TextException(tr("Невозможно отменить скидку"), refusal);
        const Discount discount = await(m_logicService->discount(client.discount_id).discount());
        if (discount.type != Discount::TYPE_CLIENT_SIMPLE)
            throw TextException(tr("Невозможно отменить скидку"), refusal);
        // Reached only for a client whose discount is TYPE_CLIENT_SIMPLE; the flag then decides
        // between a refusal with its own title and a quiet success.
        if (!m_isChangeClient)
            throw TextException(tr("Невозможно отменить скидку клиента"), refusal);
        return false;
    }

    const OrderLogic logic = m_logicService->order(order.uuid);
    MathCoreResult rows;
    rows.receipts = await(logic.receipts(Receipt::TYPE_FULL));
    rows.items = await(logic.items(Receipt::TYPE_FULL));
    const qint64 stamp = now();

    for (ReceiptItem &item : rows.items) {
        // A deleted item stays in rows.items just as it was read.
        if (item.deleted_at != 0)
            continue;
        qint64 changesTotal = 0;
        // Items without the flag skip the query and keep changesTotal at 0.
        if (item.is_recipe_change) {
            const QList<ReceiptItemRecipeChange> changes =
                await(m_logicService->receiptItem(item.uuid).receiptItemRecipeChanges());
            for (ReceiptItemRecipeChange change : changes) {
                if (!change.is_removed) {
                    // The share must go into the total before the next line zeroes it.
                    change.set_total(change.total + change.discount_receipt_amount);
                    change.set_discount_receipt_amount(0);
                    change.set_price(unitPrice(change.total, change.quantity));
                }
                // Removed modifiers keep their share; their totals still count.
                changesTotal += change.total;
                rows.recipeChanges.append(change);
            }
        }
        // The item's own discount stays in force.
        const qint64 total = truncKopecks(double(item.menu_price + item.recipe_price) * item.quantity
                                          - double(item.discount_amount))
                             + changesTotal;
        // With price 5000, quantity 2, own discount 1000 and a modifier of total 450 and share 50,
        // total is 10000 - 1000 + 500 = 9500, and the unit price follows from it.
        item.set_discount_receipt(0);
        item.updated_at = stamp;
        item.set_price(unitPrice(total, item.quantity));
        item.set_total(total);
    }
    for (Receipt &receipt : rows.receipts) {
        receipt.set_discount_amount(0);
        receipt.set_discount_id(0);
        receipt.set_discount_base_percent(0);
        receipt.set_discount_base_sum(0);
        receipt.set_updated_at(stamp);
    }
    // Starts from the stored row read at the beginning, so fields not set below keep their values.
    rows.order = order;
    rows.order.set_discount_id(0);
    rows.order.set_discount_base_percent(0);
    rows.order.set_discount_base_sum(0);
    // Stamped like the receipts, so that the session takes the new state.
    rows.order.set_updated_at(stamp);
    persistResult(rows);
    return true;
}
