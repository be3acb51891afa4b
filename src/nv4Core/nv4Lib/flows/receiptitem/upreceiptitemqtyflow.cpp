/*
 * Brings a line up to the wanted count by building the lacking unit rows in memory and letting the
 * discount recalculation decide what is stored. The constructor only reads the arguments; run()
 * hands body() to the writer, and the success step then publishes the session's order and
 * announces the three tables. An exception thrown in body() ends the work before that step, so the
 * interface hears of a change only after body() has succeeded.
 */
#include "upreceiptitemqtyflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

UpReceiptItemQtyFlow::UpReceiptItemQtyFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("up_receipt_item_qty_flow"))
{
    m_quantity = int(argDouble(m_args, QStringLiteral("qty")));
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> UpReceiptItemQtyFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> FlowRun::Result {
                                 publishSessionOrder();
                                 m_env->notifyTablesChanged<ReceiptItem, Receipt, Order>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "UPRECEIPTITEMQTY"));
}

qint64 UpReceiptItemQtyFlow::getRecipePrice(int recipeId)
{
    if (recipeId == 0)
        return 0;
    const Recipe recipe = await(m_logicService->recipe(recipeId).recipe());
    // A price of 9000 for a quantity_in of 3 gives 3000 per unit. A zero quantity_in would make
    // the division meaningless, so the price is then taken undivided.
    return recipe.quantity_in != 0 ? truncKopecks(double(recipe.price) / recipe.quantity_in) : recipe.price;
}

void UpReceiptItemQtyFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ"));
    if (m_uuids.isEmpty())
        throw TextException(QObject::tr("Нет позиций для увеличения"), QString());

    // Only the first uuid is looked up; the others matter by their number alone, in the count of
    // missing units below.
    const ReceiptItem line = await(m_logicService->receiptItem(m_uuids.first().toString()).item());
    if (line.uuid.isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Позиция не найдена"));

    const MenuLogic menuLogic = m_logicService->menu(line.menu_id);
    const Menu menu = await(menuLogic.menu());
    if (menu.is_bulk)
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Ошибка логики приложения"));
    const Nomenclature nomenclature = await(menuLogic.nomenclature());
    const int userId = currentUserId();
    const qint64 recipePrice = getRecipePrice(line.recipe_id);

    QList<ReceiptItem> added;
    const qsizetype missing = qsizetype(m_quantity) - m_uuids.size();
    // The difference is signed on purpose: qty 5 with two uuids adds three rows, while qty 2 with
    // three uuids gives -1 and adds none. Nothing is removed in that case, but the discounts are
    // still recalculated.
    while (added.size() < missing) {
        const qint64 stamp = now();
        ReceiptItem unit;
        unit.uuid = newUuid();
        unit.set_quantity(1.0);
        unit.set_menu_id(line.menu_id);
        unit.set_nomenclature_uuid(nomenclature.uuid);
        unit.set_is_recipe_change(line.is_recipe_change);
        unit.set_receipt_uuid(line.receipt_uuid);
        unit.set_comment(line.comment);
        unit.set_menu_price(line.menu_price);
        // The menu price comes from the existing row and the recipe price from the recipe as it is
        // now: 25000 + 3000 gives 28000. With a quantity of 1, price and total are the same.
        unit.set_price(line.menu_price + recipePrice);
        unit.set_total(line.menu_price + recipePrice);
        unit.set_recipe_id(line.recipe_id);
        unit.set_recipe_price(recipePrice);
        unit.set_status(ReceiptItemStatus::PENDING_STATUS);
        unit.set_created_by(userId);
        unit.created_at = stamp;
        unit.updated_at = stamp;
        added.append(unit);
    }

    const MathCoreResult result = recalculateOrderDiscounts(added, {}, line.menu_id, line.recipe_id);
    // The new rows are not stored directly; what reaches the database is the order, items and
    // receipts that the recalculation returned.
    persistAndSync(result.order, true);
    persistAndSync(result.items);
    persistAndSync(result.receipts);
}
