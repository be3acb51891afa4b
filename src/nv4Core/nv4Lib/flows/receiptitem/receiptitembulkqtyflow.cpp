/*
 * Swaps one receipt item for a written-off old row and a fresh row with the new quantity. body()
 * prepares the rows, the keg balance, the keg actions and the modifiers in memory, and the writing
 * is left to save(), so an exception thrown before that call leaves nothing written. A quantity of
 * 0 takes a short path with the old row alone. run() carries body's answer to the step after the
 * commit, which publishes the session order and announces the changed tables.
 */
#include "receiptitembulkqtyflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

ReceiptItemBulkQtyFlow::ReceiptItemBulkQtyFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("receipt_item_bulk_qty_flow"))
{
    m_uuid = m_args.value(QStringLiteral("uuid")).toString();
    m_reasonUuid = m_args.value(QStringLiteral("reason_uuid")).toString();
    // A missing or non-numeric "qty" also reads as 0, which body() takes as a write-off without a
    // replacement.
    m_quantity = m_args.value(QStringLiteral("qty")).toDouble();
}

QFuture<QList<QJSValue>> ReceiptItemBulkQtyFlow::run()
{
    // Whether the order itself was written (an item replaced, not only
    // written off).
    auto withOrder = std::make_shared<bool>(false);
    return FlowRun::onWriter(m_env->flowWriter,
                             [this, withOrder] { *withOrder = body(); },
                             [this, withOrder]() -> FlowRun::Result {
                                 publishSessionOrder();
                                 if (*withOrder)
                                     m_env->notifyTablesChanged<Order, Receipt, ReceiptItem, ReceiptItemRecipeChange,
                                                                Keg, KegAction>();
                                 else
                                     m_env->notifyTablesChanged<Receipt, ReceiptItem, ReceiptItemRecipeChange, Keg,
                                                                KegAction>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "RECEIPTITEMBULKQTY"));
}

bool ReceiptItemBulkQtyFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ"));
    const qint64 stamp = now();

    ReceiptItem old = await(m_logicService->receiptItem(m_uuid).item());
    if (old.uuid.isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Позиция не найдена"));
    old.set_warehouse_writeoff_reason_uuid(m_reasonUuid);
    old.set_in_work(false);
    old.updated_at = stamp;
    // A deleted_at other than 0 is what takes the row out of its discount group and out of the
    // live items of its receipt.
    old.set_deleted_at(stamp);

    KegAction oldAction = await(m_logicService->receiptItem(old.uuid).kegAction());
    Keg keg;
    bool localOnly = false;
    const bool withKeg = !oldAction.uuid.isEmpty();
    if (withKeg) {
        keg = await(m_logicService->keg(oldAction.keg_uuid).keg());
        if (keg.uuid.isEmpty())
            throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Кега не найдена"));
        localOnly = isDxBxEnabled(keg);
        // The old draw is given back before the new one is checked. With a keg of 30, 29 used and
        // an old quantity of 2, used falls to 27, so a new quantity of 2.5 fits (29.5); against
        // the 29 it would be refused.
        keg.set_used_quantity(keg.used_quantity - old.quantity);
        keg.set_updated_at(stamp);
        oldAction.set_deleted_at(stamp);
    }

    if (m_quantity == 0) {
        // Without a keg, `keg` and `oldAction` are empty rows here, and save() skips both because
        // the keg's uuid is empty.
        save({old}, old.menu_id, old.recipe_id, {}, keg, {oldAction}, localOnly);
        return false;
    }

    ReceiptItem fresh;
    fresh.uuid = newUuid();
    fresh.set_quantity(m_quantity);
    fresh.set_menu_id(old.menu_id);
    fresh.set_receipt_uuid(old.receipt_uuid);
    fresh.set_markcode(old.markcode);
    fresh.set_menu_price(old.menu_price);
    fresh.set_recipe_id(old.recipe_id);
    fresh.set_recipe_price(old.recipe_price);
    fresh.set_is_recipe_change(old.is_recipe_change);
    fresh.set_rr_status(old.rr_status);
    fresh.set_rr_description(old.rr_description);
    fresh.set_tspiot_status(old.tspiot_status);
    fresh.set_tspiot_description(old.tspiot_description);
    fresh.set_discount_id(old.discount_id);
    fresh.set_discount_base_sum(old.discount_base_sum);
    fresh.set_discount_base_percent(old.discount_base_percent);
    // The replacement is a new line: its nomenclature and comment start
    // empty.
    fresh.created_at = stamp;
    fresh.updated_at = stamp;
    fresh.set_created_by(currentUserId());
    fresh.set_price(old.menu_price + old.recipe_price);
    fresh.set_total(truncKopecks(double(old.menu_price + old.recipe_price) * m_quantity));
    fresh.set_status(ReceiptItemStatus::PENDING_STATUS);
    fresh.set_in_work(false);

    KegAction action;
    if (withKeg) {
        if (m_quantity + keg.used_quantity > keg.quantity)
            throw TextException(QObject::tr("Объем больше, чем осталось в кеге"), QString());
        const qint64 stamp2 = now();
        keg.set_used_quantity(keg.used_quantity + m_quantity);
        keg.set_updated_at(stamp2);
        action.uuid = newUuid();
        action.set_keg_uuid(keg.uuid);
        action.set_type(KegAction::TYPE_SELL);
        action.set_quantity(m_quantity);
        action.set_receipt_item_uuid(fresh.uuid);
        action.set_created_by(currentUserId());
        action.created_at = stamp2;
        action.updated_at = stamp2;
    }

    // This needs the fresh item's uuid and quantity to be set already, as the modifiers are tied
    // to the one and priced by the other.
    const auto [changes, sum] = changeRecipe(&fresh, &old);
    if (!changes.isEmpty()) {
        fresh.set_total(fresh.total + sum);
        // The unit price is derived back from the total so that it includes the modifiers: 500 for
        // the dish plus 300 for modifiers at a quantity of 0.5 gives 800 / 0.5 = 1600. The
        // quantity can't be 0 here, since that case returned above.
        fresh.set_price(truncKopecks(double(fresh.total) / m_quantity));
    }

    save({old, fresh}, fresh.menu_id, fresh.recipe_id, changes, keg, {oldAction, action}, localOnly);
    return true;
}

void ReceiptItemBulkQtyFlow::save(const QList<ReceiptItem> &items, int menuId, int recipeId,
                                  const QList<ReceiptItemRecipeChange> &changes, const Keg &keg,
                                  const QList<KegAction> &actions, bool localOnly)
{
    MathCoreResult result = recalculateOrderDiscounts(items, changes, menuId, recipeId);
    // The check uses the recalculated list, which holds the order's other items too, and must come
    // before the receipts are written or the deletion mark would be lost.
    deleteReceiptIfEmpty(items.first().receipt_uuid, quint64(now()), result.items, result.receipts);
    persistAndSync(result.order, true);
    persistAndSync(result.receipts);
    persistAndSync(result.items);
    if (!result.recipeChanges.isEmpty())
        persistAndSync(result.recipeChanges);
    // The uuid is empty when the item was not drawn from a keg; the actions passed along are then
    // blank rows that must not be stored.
    if (!keg.uuid.isEmpty()) {
        persistKeg(keg, localOnly);
        persistKegActions(actions, localOnly);
    }
}
