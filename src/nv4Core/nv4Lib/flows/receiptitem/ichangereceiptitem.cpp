/*
 * Writes back what a receipt-item flow changed and spreads the order's discounts anew. A flow
 * builds its new rows, with changeRecipe repricing the modifiers, and hands them to
 * recalculateOrderDiscounts, which lays them over the stored rows and returns order, receipts,
 * items and modifiers together. deleteReceiptIfEmpty can then mark an emptied receipt in that
 * result, and the persistAndSync overloads compare it with the database, storing and queueing the
 * differences. The order kept in m_sessionOrder along the way waits for publishSessionOrder, which
 * belongs after the commit.
 */
#include "ichangereceiptitem.h"

#include <cmath>
#include <utility>

#include "appcore/appenv.h"
#include "entities/discount.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "models/discountmodel.h"
#include "models/legalentitymodel.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"

using ItemFlow::await;

namespace {

// Replaces, for each given row in order, the first row of `rows` with the
// same uuid, or appends the given row when there is none.
template<typename T>
void mergeInto(QList<T> &rows, const QList<T> &given)
{
    // Rows appended here are searched too, so a uuid given twice ends as one row holding the later
    // copy.
    for (const T &row : given) {
        bool replaced = false;
        for (T &r : rows) {
            if (r.uuid == row.uuid) {
                r = row;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            rows.append(row);
    }
}

// Replaces, for each answered row, the first row of `rows` with the same
// uuid; answered rows without such a row are dropped.
template<typename T>
void writeBack(QList<T> &rows, const QList<T> &answer)
{
    // The number and order of `rows` stay as they were, so rows that were not sent for
    // distribution keep their place and values.
    for (const T &row : answer) {
        for (T &r : rows) {
            if (r.uuid == row.uuid) {
                r = row;
                break;
            }
        }
    }
}

// The empty type is the mark for "no discount" that recalculateOrderDiscounts tests. Scope is 1
// for the receipt level and 0 for the item level.
DiscountParams defaultParams()
{
    DiscountParams params;
    params.type.clear();
    params.percent = 0;
    params.sum = 0;
    params.scope = 1;
    return params;
}

} // namespace

// Without an environment the models stay null. The discount lookups allow for that, but the
// persist methods use syncModel unchecked and so need a real `env`.
IChangeReceiptItem::IChangeReceiptItem(AppEnv *env, AppServices services, QJsonObject args, QString name)
    : IFlow(env, services, std::move(args), std::move(name))
    , epsilon(1e-6f)
    , discountModel(env ? &env->discountModel : nullptr)
    , syncModel(env ? &env->syncModel : nullptr)
    , legalEntityModel(env ? &env->legalEntityModel : nullptr)
{
}

IChangeReceiptItem::~IChangeReceiptItem() = default;

Order IChangeReceiptItem::selectedOrder() const
{
    return m_env ? m_env->order.value() : Order();
}

int IChangeReceiptItem::currentUserId() const
{
    return m_env ? m_env->user.value().id : 0;
}

Order IChangeReceiptItem::storedOrder() const
{
    const QString uuid = selectedOrder().uuid;
    if (uuid.isEmpty())
        return Order();
    return await(m_logicService->order(uuid).order());
}

void IChangeReceiptItem::persistAndSync(const Order &order, bool updateSession)
{
    // No row is ever written for an order that is not stored.
    if (order.uuid.isEmpty())
        return;
    // The row is read again here because it serves twice: to see whether anything differs, and to
    // supply the updated_at that the new stamp must follow.
    const Order stored = await(m_logicService->order(order.uuid).order());
    if (stored.uuid.isEmpty())
        return;
    const bool changed = !stored.deepEqual(order);
    Order written = order;
    if (changed) {
        written.updated_at = changeStamp(stored.updated_at, now());
        await(EntityRepo::insert<Order>(written));
        await(syncModel->insert<Order>(written));
    }
    // When nothing differs, the stored row is kept instead of the given one, as the given copy may
    // carry an updated_at that was never written.
    if (updateSession)
        m_sessionOrder = changed ? written : stored;
}

void IChangeReceiptItem::publishSessionOrder()
{
    // Taking the order out empties the member, so a second call publishes nothing.
    const Order order = std::exchange(m_sessionOrder, Order());
    if (order.uuid.isEmpty() || !m_env)
        return;
    m_env->selectStoredOrder(order);
}

void IChangeReceiptItem::persistAndSync(const QList<ReceiptItem> &items)
{
    // The rows are compared with the selected order's, whatever order they belong to. A row of
    // another order, or one already stored as deleted, finds no twin here and is written as if
    // new.
    const QList<ReceiptItem> stored =
        await(m_logicService->order(selectedOrder().uuid).items(Receipt::TYPE_FULL));
    QList<ReceiptItem> changed = filterChanged(items, stored);
    if (changed.isEmpty())
        return;
    FlowSteps::stampChanges(changed, now());
    await(EntityRepo::insert<ReceiptItem>(changed));
    await(syncModel->insert<ReceiptItem>(changed));
}

void IChangeReceiptItem::persistAndSync(const QList<ReceiptItemRecipeChange> &changes)
{
    const QList<ReceiptItemRecipeChange> stored =
        await(m_logicService->order(selectedOrder().uuid).receiptItemRecipeChange());
    // A modifier moved to another item keeps its uuid, so it meets its stored twin here and passes
    // the filter because its receipt_item_uuid differs.
    QList<ReceiptItemRecipeChange> changed = filterChanged(changes, stored);
    if (changed.isEmpty())
        return;
    FlowSteps::stampChanges(changed, now());
    await(EntityRepo::insert<ReceiptItemRecipeChange>(changed));
    await(syncModel->insert<ReceiptItemRecipeChange>(changed));
}

void IChangeReceiptItem::persistAndSync(const QList<Receipt> &receipts)
{
    const QList<Receipt> stored =
        await(m_logicService->order(selectedOrder().uuid).receipts(Receipt::TYPE_FULL));
    // A receipt just marked by deleteReceiptIfEmpty still has a live twin in the database and is
    // written because deleted_at differs.
    QList<Receipt> changed = filterChanged(receipts, stored);
    if (changed.isEmpty())
        return;
    FlowSteps::stampChanges(changed, now());
    await(EntityRepo::insert<Receipt>(changed));
    await(syncModel->insert<Receipt>(changed));
}

void IChangeReceiptItem::persistKeg(const Keg &keg, bool localOnly)
{
    // The stamp goes on a copy, so the caller's keg keeps its old updated_at. Unlike orders and
    // items, a keg is written without being compared with its stored row.
    Keg written = keg;
    FlowSteps::stampChange(written, now());
    await(EntityRepo::insert<Keg>(written));
    if (!localOnly)
        await(syncModel->insert<Keg>(written));
}

void IChangeReceiptItem::persistKegActions(const QList<KegAction> &actions, bool localOnly)
{
    if (actions.isEmpty())
        return;
    QList<KegAction> written = actions;
    FlowSteps::stampChanges(written, now());
    await(EntityRepo::insert<KegAction>(written));
    if (!localOnly)
        await(syncModel->insert<KegAction>(written));
}

bool IChangeReceiptItem::deleteReceiptIfEmpty(const QString &receiptUuid, quint64 now,
                                              const QList<ReceiptItem> &items, QList<Receipt> &receipts)
{
    // `items` must hold all the items of the receipt, not just the changed ones: a live item
    // missing from the list would let its receipt be marked deleted.
    for (const ReceiptItem &item : items) {
        if (item.receipt_uuid == receiptUuid && item.deleted_at == 0)
            return false;
    }
    const auto markDeleted = [now](Receipt &receipt) {
        receipt.set_discount_amount(0);
        receipt.set_updated_at(qint64(now));
        receipt.set_deleted_at(qint64(now));
    };
    // The list is searched before the database so that changes already made to the receipt in
    // memory are kept and no second row with its uuid is added.
    for (Receipt &receipt : receipts) {
        if (receipt.uuid == receiptUuid) {
            markDeleted(receipt);
            return true;
        }
    }
    Receipt loaded = await(m_logicService->receipt(receiptUuid).receipt());
    // A receipt that is not stored is not written as an empty row.
    if (loaded.uuid.isEmpty())
        return false;
    markDeleted(loaded);
    // The loaded receipt joins the list because the caller writes that list afterwards; the mark
    // itself stores nothing.
    receipts.append(loaded);
    return true;
}

bool IChangeReceiptItem::isDxBxEnabled(const Keg &keg) const
{
    Q_UNUSED(keg);
    return false;
}

DiscountParams IChangeReceiptItem::resolveItemDiscount(const QList<ReceiptItem> &items, int menuId,
                                                       int recipeId) const
{
    // These defaults are returned as they are, with an empty type, when the group has no discount.
    DiscountParams params = defaultParams();
    int count = 0;
    qint64 sumTotal = 0;
    double percentTotal = 0;
    for (const ReceiptItem &item : items) {
        // Both ids must match, so the same menu item with another recipe is a separate group. A
        // written-off item no longer influences the discount.
        if (item.menu_id != menuId || item.recipe_id != recipeId || item.deleted_at != 0)
            continue;
        if (item.discount_id != 0) {
            const Discount discount = discountModel ? discountModel->byId(item.discount_id) : Discount();
            // The first item with a valid stored discount settles the whole group, and any base
            // values added up so far are ignored.
            if (discount.isValid()) {
                params.type = discount.calc_type;
                params.percent = discount.percent;
                params.sum = discount.sum;
                params.scope = 0;
                return params;
            }
            // An item whose discount can't be found is left out altogether: its base values are
            // not added and it does not count in the mean.
            continue;
        }
        // Items without any discount count too and lower the mean: base percents of 10 and 0 give
        // 5.
        ++count;
        sumTotal += item.discount_base_sum;
        percentTotal += item.discount_base_percent;
    }
    // Percent goes before sum, so base sums are ignored once any percent was found. The mean loses
    // its fraction: 10 and 15 give 25 / 2 = 12.5, stored as 12.
    if (percentTotal != 0 && count > 0) {
        params.type = QStringLiteral("percent");
        params.percent = int(std::trunc(percentTotal / count));
        params.scope = 0;
    } else if (sumTotal != 0) {
        // The sums are added, not averaged, because this is one amount for the whole group: 300
        // and 200 make 500 to spread over it.
        params.type = QStringLiteral("sum");
        params.sum = sumTotal;
        params.scope = 0;
    }
    return params;
}

DiscountParams IChangeReceiptItem::resolveReceiptDiscount(const QList<Receipt> &receipts) const
{
    DiscountParams params = defaultParams();
    int count = 0;
    qint64 sumTotal = 0;
    double percentTotal = 0;
    for (const Receipt &receipt : receipts) {
        // As with items, the first valid stored discount ends the search, and a receipt whose
        // discount can't be found is passed over.
        if (receipt.discount_id != 0) {
            const Discount discount = discountModel ? discountModel->byId(receipt.discount_id) : Discount();
            if (discount.isValid()) {
                params.type = discount.calc_type;
                params.percent = discount.percent;
                params.sum = discount.sum;
                params.scope = 1;
                return params;
            }
            continue;
        }
        // A receipt without a base percent or sum is not counted, unlike an item in
        // resolveItemDiscount: percents of 10 and 0 give 10 here, not 5.
        if (receipt.discount_base_percent != 0) {
            percentTotal += receipt.discount_base_percent;
            ++count;
        }
        if (receipt.discount_base_sum != 0) {
            sumTotal += receipt.discount_base_sum;
            ++count;
        }
    }
    if (percentTotal != 0 && count > 0) {
        params.type = QStringLiteral("percent");
        params.percent = int(std::trunc(percentTotal / count));
    } else if (sumTotal != 0) {
        params.type = QStringLiteral("sum");
        params.sum = sumTotal;
    }
    params.scope = 1;
    return params;
}

MathCoreResult IChangeReceiptItem::recalculateOrderDiscounts(const QList<ReceiptItem> &items,
                                                             const QList<ReceiptItemRecipeChange> &changes,
                                                             int menuId, int recipeId)
{
    const Order order = storedOrder();
    const OrderLogic logic = m_logicService->order(order.uuid);
    const QList<Receipt> receipts = await(logic.receipts(Receipt::TYPE_FULL));
    QList<ReceiptItem> mergedItems = await(logic.items(Receipt::TYPE_FULL));
    QList<ReceiptItemRecipeChange> mergedChanges = await(logic.receiptItemRecipeChange());
    // Merging comes before any discount is resolved, so that an item the flow has just written off
    // drops out of its group and its replacement counts. A modifier that changed its item replaces
    // its stored row by uuid and is not counted twice.
    mergeInto(mergedItems, items);
    mergeInto(mergedChanges, changes);

    if (menuId != 0) {
        const DiscountParams params = resolveItemDiscount(mergedItems, menuId, recipeId);
        if (!params.type.isEmpty()) {
            // Just the group goes to the distribution, without order or receipts, so that its
            // discount is not spread over other dishes.
            MathCoreInput input;
            input.params = params;
            for (const ReceiptItem &item : std::as_const(mergedItems)) {
                if (item.menu_id != menuId || item.recipe_id != recipeId || item.deleted_at != 0)
                    continue;
                input.items.append(item);
                // Modifiers are looked up only for items flagged as having them; without the flag,
                // their rows would take no part in the item-level discount.
                if (!item.is_recipe_change)
                    continue;
                for (const ReceiptItemRecipeChange &change : std::as_const(mergedChanges)) {
                    if (change.receipt_item_uuid == item.uuid)
                        input.recipeChanges.append(change);
                }
            }
            const MathCoreResult answer = m_mathCoreService->distributeDiscount(input);
            // The answer covers the group alone, so it is laid back over the full lists, which the
            // receipt-level step below needs.
            writeBack(mergedItems, answer.items);
            writeBack(mergedChanges, answer.recipeChanges);
        }
    }

    // This runs second because it works on amounts that already carry the item-level discount. The
    // receipts are the stored ones, as the caller passes none.
    const DiscountParams params = resolveReceiptDiscount(receipts);
    if (!params.type.isEmpty()) {
        MathCoreInput input;
        input.order = order;
        input.receipts = receipts;
        input.items = mergedItems;
        input.recipeChanges = mergedChanges;
        input.params = params;
        return m_mathCoreService->distributeDiscount(input);
    }
    // Without a receipt-level discount the merged lists are returned directly, so the caller gets
    // a complete result on either path.
    MathCoreResult result;
    result.order = order;
    result.receipts = receipts;
    result.items = mergedItems;
    result.recipeChanges = mergedChanges;
    return result;
}

QPair<QList<ReceiptItemRecipeChange>, qint64> IChangeReceiptItem::changeRecipe(ReceiptItem *item,
                                                                               ReceiptItem *sourceItem)
{
    QList<ReceiptItemRecipeChange> rewritten;
    qint64 sum = 0;
    const QList<ReceiptItemRecipeChange> source =
        await(m_logicService->receiptItem(sourceItem->uuid).receiptItemRecipeChanges());
    for (const ReceiptItemRecipeChange &change : source) {
        // A removal stays tied to the source item and adds nothing to the sum.
        if (change.is_removed) {
            rewritten.append(change);
            continue;
        }
        const RecipeChangeTo option = await(m_logicService->recipeChangeTo(change.recipe_change_to_id).recipeChangeTo());
        const RecipeChange group = await(m_logicService->recipeChange(QString()).byId(option.recipe_change_id));
        ReceiptItemRecipeChange copy = change;
        // The uuid is kept, so writing the copy moves the modifier to the new item instead of
        // adding a second one.
        copy.set_receipt_item_uuid(item->uuid);
        // The "change" type is priced by the item's quantity, any other type at its base price.
        // With a base price of 1001 and an item quantity of 0.5, the first gives 500.5, cut to
        // 500, and the second 1001.
        if (group.type == QLatin1String("change"))
            copy.set_price(ItemFlow::truncKopecks(double(copy.base_price) * item->quantity));
        else
            copy.set_price(copy.base_price);
        // The total starts from the price already cut to whole kopecks: 500 with a modifier
        // quantity of 2 gives 1000, not 1001.
        copy.set_total(ItemFlow::truncKopecks(double(copy.price) * copy.quantity));
        // The old shares were worked out for the source item's quantity; the caller has discounts
        // spread again after this.
        copy.set_discount_amount(0);
        copy.set_discount_receipt_amount(0);
        rewritten.append(copy);
        sum += copy.total;
    }
    return {rewritten, sum};
}
