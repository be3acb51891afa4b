/*
 * Holds the checks, calculations and writes shared by the discount flows. A flow first builds its
 * DiscountParams through freeParams() or storedParams(), then passes them on one of two routes:
 * changeListedItems() for chosen items or spreadOverOrder() for the whole order. Both read the
 * order's rows, let the math service compute new ones and end in persistResult(). committed()
 * belongs after the transaction, since it publishes the new state.
 */
#include "idiscountflow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

#include "appcore/appenv.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "models/discountmodel.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

namespace {

// The comparison is exact and case-sensitive; any other kind of discount is treated as a sum.
const QString kPercent = QStringLiteral("percent");

// Replaces each row of `rows` by the given row of the same uuid, if any.
template<typename T>
void replaceByUuid(QList<T> &rows, const QList<T> &given)
{
    // The order of `rows` is kept. Rows without a counterpart stay as they are, and a given row
    // whose uuid is not in `rows` is ignored.
    for (T &row : rows) {
        for (const T &g : given) {
            if (g.uuid == row.uuid) {
                row = g;
                break;
            }
        }
    }
}

} // namespace

void IDiscountFlow::checkEditable(const QString &message) const
{
    checkEditOrder(m_businessAccessService, message);
}

void IDiscountFlow::checkListed(const QJsonArray &uuids)
{
    if (uuids.isEmpty())
        throw TextException(tr("Не найдены позиции"), QString());
}

Discount IDiscountFlow::scheduledDiscount(int id) const
{
    const Discount discount = discountModel ? discountModel->byId(id) : Discount();
    // Text that is not a JSON object yields an empty object, and the rule is still asked with it.
    const QJsonObject schedule = QJsonDocument::fromJson(discount.schedule.toLatin1()).object();
    const auto [text, allowed] = m_businessAccessService->can(BusinessAccessService::ApplyReadyDiscount, schedule);
    if (!allowed)
        throw TextException(tr("Невозможно применить скидку!"), text);
    return discount;
}

DiscountParams IDiscountFlow::freeParams(const QString &type, double value, int scope)
{
    DiscountParams params;
    params.type = type;
    params.scope = scope;
    // The size is judged before it is narrowed to the params' types (2^63
    // is the first sum past the money type's range; NaN fits nowhere).
    const bool percent = type == kPercent;
    // Percentages are held in hundredths: 7.5 becomes 750, and 100 becomes 10000, the upper limit.
    // A sum of 199.9 becomes 199. Truncation comes before the range check, so -0.5 as a sum counts
    // as 0 and is accepted.
    const double amount = std::trunc(percent ? value * 100 : value);
    const bool fits = percent ? amount >= 0 && amount <= 10000 : amount >= 0 && amount < 9223372036854775808.0;
    if (!fits)
        throw TextException(tr("Невозможно применить скидку"), tr("Неверный размер скидки"));
    if (percent)
        params.percent = int(amount);
    else
        params.sum = qint64(amount);
    return params;
}

DiscountParams IDiscountFlow::storedParams(const Discount &discount, int scope)
{
    DiscountParams params;
    params.type = discount.calc_type;
    params.percent = discount.percent;
    params.sum = discount.sum;
    params.scope = scope;
    checkSize(params);
    return params;
}

void IDiscountFlow::checkSize(const DiscountParams &params)
{
    // Only the amount that matches the kind is judged; storedParams() copies both, and the other
    // one may hold anything.
    const bool fits = params.type == kPercent ? params.percent >= 0 && params.percent <= 10000 : params.sum >= 0;
    if (!fits)
        throw TextException(tr("Невозможно применить скидку"), tr("Неверный размер скидки"));
}

MathCoreResult IDiscountFlow::discountEachItem(const QList<ReceiptItem> &listed,
                                               const QList<ReceiptItemRecipeChange> &changes,
                                               const DiscountParams &params)
{
    // The order and the receipts stay at their defaults, since in item mode the listed rows are
    // all that is passed in.
    MathCoreInput input;
    input.items = listed;
    input.recipeChanges = changes;
    input.params = params;
    return m_mathCoreService->distributeDiscount(input);
}

void IDiscountFlow::changeListedItems(const QJsonArray &uuids, const ItemStep &step)
{
    const Order order = storedOrder();
    const OrderLogic logic = m_logicService->order(order.uuid);
    const QList<Receipt> receipts = await(logic.receipts(Receipt::TYPE_FULL));
    QList<ReceiptItem> items = await(logic.items(Receipt::TYPE_FULL));
    QList<ReceiptItemRecipeChange> changes = await(logic.receiptItemRecipeChange());

    // Only the selected order's own items are ever touched.
    const QList<QString> listedUuids = uuidList(uuids);
    // The uuids are held in a named list so that both iterators come from the same container. In
    // the set, duplicates collapse, and a uuid that belongs to no item of this order simply
    // matches nothing.
    const QSet<QString> wanted(listedUuids.cbegin(), listedUuids.cend());
    QList<ReceiptItem> listed;
    QList<ReceiptItemRecipeChange> listedChanges;
    for (const ReceiptItem &item : std::as_const(items)) {
        if (!wanted.contains(item.uuid))
            continue;
        listed.append(item);
        // Modifiers are searched only for items flagged as carrying them, so a change row of an
        // unflagged item never reaches the step.
        if (!item.is_recipe_change)
            continue;
        for (const ReceiptItemRecipeChange &change : std::as_const(changes)) {
            if (change.receipt_item_uuid == item.uuid)
                listedChanges.append(change);
        }
    }

    const ItemChanges changed = step(listed, listedChanges);
    // The step's results have to be merged before the receipt discount is spread, because that
    // calculation must work on the items' new amounts and on the items that were not listed as
    // well.
    replaceByUuid(items, changed.items);
    replaceByUuid(changes, changed.changes);

    MathCoreResult rows;
    const DiscountParams params = receiptDiscount(receipts);
    // An empty kind is receiptDiscount()'s sign that there is nothing to spread again.
    if (!params.type.isEmpty()) {
        MathCoreInput input;
        input.order = order;
        input.receipts = receipts;
        input.items = items;
        input.recipeChanges = changes;
        input.params = params;
        rows = m_mathCoreService->distributeDiscount(input);
    } else {
        rows.order = order;
        rows.receipts = receipts;
        rows.items = items;
        rows.recipeChanges = changes;
    }
    persistResult(rows);
}

void IDiscountFlow::spreadOverOrder(const DiscountParams &params, int discountId)
{
    const Order order = storedOrder();
    const OrderLogic logic = m_logicService->order(order.uuid);
    MathCoreInput input;
    input.receipts = await(logic.receipts(Receipt::TYPE_FULL));
    input.items = await(logic.items(Receipt::TYPE_FULL));
    input.recipeChanges = await(logic.receiptItemRecipeChange());
    input.order = order;
    input.params = params;
    MathCoreResult rows = m_mathCoreService->distributeDiscount(input);
    // The id goes onto the calculated rows, because those are what persistResult() writes.
    for (Receipt &receipt : rows.receipts)
        receipt.set_discount_id(discountId);
    rows.order.set_discount_id(discountId);
    persistResult(rows);
}

void IDiscountFlow::persistResult(const MathCoreResult &rows)
{
    persistAndSync(rows.items);
    if (!rows.recipeChanges.isEmpty())
        persistAndSync(rows.recipeChanges);
    persistAndSync(rows.receipts);
    persistAndSync(rows.order, true);
}

FlowSteps::Result IDiscountFlow::committed()
{
    // The new order is published before the tables are announced, so that a reader woken by the
    // announcement can find it already selected.
    publishSessionOrder();
    m_env->notifyTablesChanged<ReceiptItem, ReceiptItemRecipeChange, Receipt, Order>();
    return {};
}

DiscountParams IDiscountFlow::receiptDiscount(const QList<Receipt> &receipts) const
{
    DiscountParams params;
    // The kind is cleared explicitly because changeListedItems() takes an empty one to mean no
    // discount.
    params.type.clear();
    params.scope = 1;
    for (const Receipt &receipt : receipts) {
        if (receipt.discount_id != 0) {
            const Discount discount = discountModel ? discountModel->byId(receipt.discount_id) : Discount();
            // A receipt whose stored discount is gone is skipped entirely, its base percent and
            // sum included. If the first receipt names missing discount 7 and the second has a
            // base percent of 500, the result is 5 %.
            if (!discount.isValid())
                continue;
            params.type = discount.calc_type;
            params.percent = discount.percent;
            params.sum = discount.sum;
            return params;
        }
        // The base percent is looked at before the base sum, so a receipt with both counts as a
        // percentage.
        if (receipt.discount_base_percent != 0) {
            params.type = kPercent;
            params.percent = receipt.discount_base_percent;
            return params;
        }
        if (receipt.discount_base_sum != 0) {
            params.type = QStringLiteral("sum");
            params.sum = receipt.discount_base_sum;
            return params;
        }
    }
    return params;
}

qint64 IDiscountFlow::unitPrice(qint64 total, double quantity)
{
    // A total of 1000 kopecks for a quantity of 3 gives 333; the remainder is dropped, not
    // rounded.
    return quantity != 0 ? truncKopecks(double(total) / quantity) : 0;
}
