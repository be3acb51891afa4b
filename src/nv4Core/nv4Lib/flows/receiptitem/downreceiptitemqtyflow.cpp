/*
 * Lowers a line by marking surplus unit rows as deleted and passing them through the discount
 * recalculation. run() hands body() to the flow writer and publishes the order in its second
 * callback. body() takes the menu item and the receipt from the first uuid alone, so the uuids are
 * expected to name units of one line.
 */
#include "downreceiptitemqtyflow.h"

#include <QObject>

#include <cmath>

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

DownReceiptItemQtyFlow::DownReceiptItemQtyFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("down_receipt_item_qty_flow"))
{
    m_reasonUuid = argString(m_args, QStringLiteral("reason_uuid"));
    m_quantity = argDouble(m_args, QStringLiteral("qty"));
    m_uuids = argArray(m_args, QStringLiteral("uuids_array"));
}

QFuture<QList<QJSValue>> DownReceiptItemQtyFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> FlowRun::Result {
                                 publishSessionOrder();
                                 m_env->notifyTablesChanged<Receipt, ReceiptItem, Order>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "DOWNRECEIPTITEMQTY"));
}

QList<ReceiptItem> DownReceiptItemQtyFlow::collectItemsToDelete(const QList<ReceiptItem> &rows, int count,
                                                                qint64 timestamp) const
{
    QList<ReceiptItem> removed;
    const auto take = [&](bool inWork) {
        for (const ReceiptItem &row : rows) {
            // Checked before each row and shared by both passes, so a zero or negative count takes
            // nothing.
            if (removed.size() >= count)
                return;
            if (row.in_work != inWork)
                continue;
            ReceiptItem copy = row;
            copy.set_warehouse_writeoff_reason_uuid(m_reasonUuid);
            copy.set_in_work(false);
            copy.updated_at = timestamp;
            copy.set_deleted_at(timestamp);
            removed.append(copy);
        }
    };
    // With rows A in work, B not, C in work and D not, a count of 3 takes B, D and then A.
    take(false);
    take(true);
    return removed;
}

void DownReceiptItemQtyFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ!"));
    if (m_uuids.isEmpty())
        throw TextException(QObject::tr("Нет позиций для уменьшения"), QString());

    const ReceiptItem line = await(m_logicService->receiptItem(m_uuids.first().toString()).item());
    if (line.uuid.isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Позиция не найдена"));
    const Menu menu = await(m_logicService->menu(line.menu_id).menu());
    if (menu.is_bulk)
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Ошибка логики приложения"));

    const QList<ReceiptItem> rows =
        await(m_logicService->receiptItem(QString()).listByUuids(uuidList(m_uuids)));
    // Counted from the rows found, not from the uuids sent. Five rows and a quantity of 2 remove
    // 3; a quantity of 2.5 removes 2, since the fraction is cut off. A quantity above the number
    // of rows gives a negative count and removes nothing.
    const int count = int(std::trunc(double(rows.size()) - m_quantity));
    const qint64 stamp = now();
    const QList<ReceiptItem> removed = collectItemsToDelete(rows, count, stamp);

    MathCoreResult result = recalculateOrderDiscounts(removed, {}, line.menu_id, 0);
    // Works on the result's own lists, so it must precede the writes: a receipt it marks deleted
    // is then stored with the rest, under the same time stamp as the rows.
    deleteReceiptIfEmpty(line.receipt_uuid, quint64(stamp), result.items, result.receipts);
    persistAndSync(result.order, true);
    persistAndSync(result.receipts);
    persistAndSync(result.items);
}
