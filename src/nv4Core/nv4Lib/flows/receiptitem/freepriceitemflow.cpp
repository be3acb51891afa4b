/*
 * Reprices the named rows of an order with a price set by the user. run() hands body() to the flow
 * writer; body() checks the price against the menu item of one row, reprices copies of all rows,
 * and stores what the discount recalculation returns. The row that sets the limits and the rows to
 * change come as separate arguments, and the two are not compared.
 */
#include "freepriceitemflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

FreePriceItemFlow::FreePriceItemFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("free_price_item_flow"))
{
    m_uuid = argString(m_args, QStringLiteral("uuid"));
    m_value = argInt64(m_args, QStringLiteral("value"));
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> FreePriceItemFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> FlowRun::Result {
                                 publishSessionOrder();
                                 m_env->notifyTablesChanged<Order, ReceiptItem, Receipt, ReceiptItemRecipeChange>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "FREEPRICEITEM"));
}

void FreePriceItemFlow::body()
{
    // A price is a change of the order like any other.
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ!"));

    const ReceiptItem line = await(m_logicService->receiptItem(m_uuid).item());
    const Menu menu = await(m_logicService->menu(line.menu_id).menu());
    // When the menu item is not found, neither limit applies and the repricing goes on.
    if (!menu.uuid.isEmpty()) {
        // The minimum itself is accepted: with a minimum of 5000, 5000 passes and 4999 is refused.
        if (m_value < menu.min_price)
            throw TextException(QObject::tr("Невозможно применить цену"),
                                QObject::tr("Свободная цена должна быть выше минимальной"));
        if (menu.is_free_price && m_value == 0)
            throw TextException(QObject::tr("Невозможно применить цену"),
                                QObject::tr("Свободная цена не может быть нулевой"));
    }

    const QList<ReceiptItem> rows = await(m_logicService->receiptItem(QString()).listByUuids(uuidList(m_uuids)));
    QList<ReceiptItem> changed;
    changed.reserve(rows.size());
    for (ReceiptItem row : rows) {
        const double q = row.quantity;
        // The total is cut to whole kopecks first and the unit price is derived back from it. A
        // recipe price of 200, a value of 801 and a quantity of 0.5 give 500.5, cut to 500, and so
        // a unit price of 1000, not 1001.
        const qint64 raw = truncKopecks(double(row.recipe_price + m_value) * q);
        row.updated_at = now();
        row.set_menu_price(m_value);
        // A row without quantity keeps its unit price and costs nothing.
        row.set_price(q != 0 ? truncKopecks(double(raw) / q) : row.recipe_price + m_value);
        // A negative result is stored as a total of 0, though the unit price above keeps its sign.
        row.set_total(raw < 0 ? 0 : raw);
        changed.append(row);
    }

    const MathCoreResult result = recalculateOrderDiscounts(changed, {}, line.menu_id, line.recipe_id);
    persistAndSync(result.items);
    persistAndSync(result.receipts);
    persistAndSync(result.order, true);
    if (!result.recipeChanges.isEmpty())
        persistAndSync(result.recipeChanges);
}
