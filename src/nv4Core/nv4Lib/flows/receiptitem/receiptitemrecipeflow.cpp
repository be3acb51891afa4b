/*
 * Turns the list of modifiers sent for one receipt item into stored rows and a new item price. The
 * run hands body() to the flow writer and announces the changed tables only when body() answers
 * true. In body() each sent element is looked up among the stored rows and becomes a new, kept or
 * updated row, while a running sum gathers what the options cost. Stored rows that no sent element
 * matched are then marked deleted, and the sum reprices the item. Rows and item pass together
 * through the order's discount recalculation, and its results are what gets stored and queued.
 */
#include "receiptitemrecipeflow.h"

#include <QObject>

#include <cmath>

#include "appcore/appenv.h"
#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

// Arguments of the wrong JSON type do not fail here: toObject() gives an empty object, which
// body() reads as an empty list of modifiers.
ReceiptItemRecipeFlow::ReceiptItemRecipeFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("receipt_item_recipe_flow"))
    , receiptItemUuid(m_args.value(QStringLiteral("receipt_item_uuid")).toString())
    , modItemsArgs(m_args.value(QStringLiteral("mod_items")).toObject())
{
}

QFuture<QList<QJSValue>> ReceiptItemRecipeFlow::run()
{
    // Whether anything was written; a request that changes nothing commits
    // an empty transaction and announces nothing.
    auto written = std::make_shared<bool>(false);
    // Both callables capture this, so the flow must live until they have run. The flag sits behind
    // a shared pointer because each lambda holds its own copy of its captures.
    return FlowRun::onWriter(m_env->flowWriter,
                             [this, written] { *written = body(); },
                             [this, written]() -> FlowRun::Result {
                                 if (*written) {
                                     publishSessionOrder();
                                     m_env->notifyTablesChanged<ReceiptItemRecipeChange, ReceiptItem, Receipt, Order>();
                                 }
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "RECEIPTITEMRECIPE"));
}

// The match is returned as a copy, so edits the caller makes to it do not reach the stored list,
// which unCheckedListRecipe compares later.
ReceiptItemRecipeChange ReceiptItemRecipeFlow::checkQuantityExistRecipeChange(RecipeChangeTo &option,
                                                                              QList<ReceiptItemRecipeChange> &rows)
{
    for (const ReceiptItemRecipeChange &row : rows) {
        if (row.recipe_change_to_id == option.id)
            return row;
    }
    return ReceiptItemRecipeChange();
}

ReceiptItemRecipeChange ReceiptItemRecipeFlow::checkExistRemovedRecipeChange(const QString &nomenclatureUuid,
                                                                             const QString &recipeUuid,
                                                                             QList<ReceiptItemRecipeChange> &rows)
{
    for (const ReceiptItemRecipeChange &row : rows) {
        // Both uuids must match, since the recipe or the ingredient alone does not identify a
        // removal.
        if (row.removed_nomenclature_recipe_uuid == recipeUuid && row.removed_nomenclature_uuid == nomenclatureUuid)
            return row;
    }
    return ReceiptItemRecipeChange();
}

// Compares by option or removed ingredient. With options 1 and 2 stored and 2 and 3 sent, newRows
// holds 2 and 3, and only a copy of row 1 comes back marked deleted.
QList<ReceiptItemRecipeChange> ReceiptItemRecipeFlow::unCheckedListRecipe(QList<ReceiptItemRecipeChange> &newRows,
                                                                          QList<ReceiptItemRecipeChange> &storedRows)
{
    QList<ReceiptItemRecipeChange> deleted;
    for (const ReceiptItemRecipeChange &stored : storedRows) {
        bool kept = false;
        for (const ReceiptItemRecipeChange &row : newRows) {
            kept = stored.is_removed ? row.removed_nomenclature_recipe_uuid == stored.removed_nomenclature_recipe_uuid
                                           && row.removed_nomenclature_uuid == stored.removed_nomenclature_uuid
                                     : row.recipe_change_to_id == stored.recipe_change_to_id;
            // The flag is overwritten on every pass, so without this break a later row that
            // differs would undo the match.
            if (kept)
                break;
        }
        if (kept)
            continue;
        const qint64 stamp = now();
        ReceiptItemRecipeChange copy = stored;
        copy.set_updated_at(stamp);
        copy.set_deleted_at(stamp);
        deleted.append(copy);
    }
    return deleted;
}

// Fails by throwing, which leads to the failure handler given in run(). False means nothing was
// stored.
bool ReceiptItemRecipeFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ!"));

    const ReceiptItemLogic itemLogic = m_logicService->receiptItem(receiptItemUuid);
    ReceiptItem item = await(itemLogic.item());
    // Modifiers are never written for an item that does not exist.
    if (item.uuid.isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Позиция не найдена"));
    changeTypeIds = await(m_logicService->recipeChange(QString()).listChangeId());
    QList<ReceiptItemRecipeChange> stored = await(itemLogic.receiptItemRecipeChanges());
    // A missing or empty list is a valid request: no rows are built, so every stored modifier ends
    // up marked deleted.
    const QJsonArray elements = modItemsArgs.value(QStringLiteral("modItems")).toArray();

    QList<ReceiptItemRecipeChange> rows;
    qint64 sum = 0;
    bool changed = false;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const double qty = argDouble(element, QStringLiteral("qty"));
        const int optionId = argInt(element, QStringLiteral("recipeChangeToId"));
        const qint64 price = argInt64(element, QStringLiteral("price"));
        const double stepQuantity = argDouble(element, QStringLiteral("stepQuantity"));
        const bool isRemoved = argBool(element, QStringLiteral("isRemoved"));

        RecipeChangeTo option;
        Recipe recipe;
        Nomenclature nomenclature;
        ReceiptItemRecipeChange existing;
        if (!isRemoved) {
            option = await(m_logicService->recipeChangeTo(optionId).recipeChangeTo());
            existing = checkQuantityExistRecipeChange(option, stored);
        } else {
            // The caller sends numeric ids while the rows keep uuids, so both entities are loaded
            // before the stored removal can be looked up.
            recipe = await(
                m_logicService->recipe(argInt(element, QStringLiteral("remove_nomenclature_recipe_id"))).recipe());
            nomenclature = await(
                m_logicService->nomenclature(argInt(element, QStringLiteral("remove_nomenclature_id"))).nomenclature());
            existing = checkExistRemovedRecipeChange(nomenclature.uuid, recipe.uuid, stored);
        }
        // A change-type option is priced per unit of the item.
        const bool perUnit = !isRemoved && changeTypeIds.contains(option.recipe_change_id);
        // With a price of 5000 and an item quantity of 2, a change-type option gets a row price of
        // 10000 and another option 5000.
        const auto optionPrice = [&]() {
            return perUnit ? truncKopecks(double(price) * item.quantity) : price;
        };
        // Must be called after the row's price and total are set and before its total joins the
        // sum. A price of 5000 with qty -1 gives a total of -5000, which becomes 0 here, so taking
        // such an option away does not make the item cheaper.
        const auto subFree = [&](ReceiptItemRecipeChange &row) {
            if (option.is_sub_free && qty < 0) {
                row.set_discount_amount(0);
                row.set_discount_receipt_amount(0);
                row.set_price(0);
                row.set_total(0);
            }
        };

        // The lookups answer a default row when they find nothing, so an empty uuid means the
        // entry is new.
        if (existing.uuid.isEmpty()) {
            const qint64 stamp = now();
            ReceiptItemRecipeChange row;
            row.uuid = newUuid();
            row.set_created_at(stamp);
            row.set_updated_at(stamp);
            row.set_discount_amount(0);
            row.set_discount_receipt_amount(0);
            row.set_receipt_item_uuid(item.uuid);
            row.set_step_quantity(stepQuantity);
            if (isRemoved) {
                row.set_is_removed(true);
                row.set_price(0);
                row.set_total(0);
                row.set_quantity(0);
                row.set_recipe_change_to_id(0);
                row.set_base_price(0);
                row.set_removed_nomenclature_recipe_uuid(recipe.uuid);
                row.set_removed_nomenclature_uuid(nomenclature.uuid);
            } else {
                row.set_recipe_change_to_id(option.id);
                // Keeps the price as sent, before any multiplication by the item's quantity, so
                // that a later run can work out the cost from it.
                row.set_base_price(price);
                row.set_price(optionPrice());
                row.set_quantity(qty);
                row.set_total(truncKopecks(double(row.price) * qty));
                subFree(row);
                sum += row.total;
            }
            rows.append(row);
            // A removal that is already stored has no quantity or price to update and adds nothing
            // to the sum.
            changed = true;
        } else if (existing.is_removed) {
            rows.append(existing);
        } else if (std::fabs(existing.quantity - qty) < epsilon) {
            // Quantities are doubles, hence the tolerance. Such a row keeps its updated_at and
            // does not count as a change.
            rows.append(existing);
            const double unit = perUnit ? double(existing.base_price) * item.quantity : double(existing.base_price);
            sum = truncKopecks(double(sum) + unit * existing.quantity);
        } else {
            ReceiptItemRecipeChange row = existing;
            row.set_price(optionPrice());
            row.set_recipe_change_to_id(option.id);
            row.set_step_quantity(stepQuantity);
            row.set_updated_at(now());
            row.set_quantity(qty);
            row.set_total(truncKopecks(double(row.price) * qty));
            subFree(row);
            rows.append(row);
            sum += row.total;
            changed = true;
        }
    }

    const QList<ReceiptItemRecipeChange> deleted = unCheckedListRecipe(rows, stored);
    if (!deleted.isEmpty())
        changed = true;
    // Leaving here keeps the item's in_work flag and price as they are, so an unchanged set does
    // not disturb the kitchen.
    if (!changed)
        return false;

    if (!rows.isEmpty())
        item.set_is_recipe_change(true);
    const double q = item.quantity;
    // The sum covers the whole line, not one unit. With a unit price of 30000, a quantity of 2 and
    // a sum of 5000, the item's price is 32500 and its total 65000.
    const qint64 unitPrice = item.menu_price + item.recipe_price;
    // The modifiers' cost per unit; a line without quantity has none.
    item.set_price(unitPrice + (q != 0 ? truncKopecks(double(sum) / q) : 0));
    // The line costs its unit price times its quantity, as a new line does.
    item.set_total(q != 0 ? truncKopecks(double(unitPrice) * q + double(sum)) : 0);
    // Makes the dish due for the kitchen again, as ReceiptItemInWorkFlow sends dishes that are not
    // in work.
    item.set_in_work(false);
    item.updated_at = now();

    // The deleted rows must go in with the others, because only the recipe changes in the result
    // are stored below. Without them the deletions would be lost.
    const MathCoreResult result = recalculateOrderDiscounts({item}, rows + deleted, item.menu_id, item.recipe_id);
    persistAndSync(result.recipeChanges);
    persistAndSync(result.items);
    persistAndSync(result.receipts);
    persistAndSync(result.order, true);
    return true;
}
