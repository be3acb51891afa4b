#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/orderdelivery.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptpayment.h"
#include "entities/tablebooking.h"

// Everything that hangs off one order: the order row, its booking, its
// receipts, items, payments and fiscal records by receipt type, the kegs,
// keg actions and modifiers of its dishes, counts and flags about its
// dishes, and the uuid of a dish or receipt of a menu row. Made by
// LogicService::order(); each method runs one statement (logicquery.h).
// "Live" rows are those whose deleted_at is NULL.
class OrderLogic
{
public:
    explicit OrderLogic(const QString &uuid);

    // The order row, live or soft-deleted; a default Order when none.
    QFuture<Order> order() const;
    // The first delivery row of the order; a default OrderDelivery when none.
    QFuture<OrderDelivery> delivery() const;
    // The first live booking of the order; a default TableBooking when none.
    QFuture<TableBooking> tableBooking() const;

    // Live items over all the order's receipts, of any type.
    QFuture<int> receiptItemCount() const;
    // True when the order has no live, unpaid receipt of type "full".
    QFuture<bool> isClosedOrder() const;
    // True when a dish still waits to be put to work: an item that is live,
    // or deleted with a write-off reason, whose menu row has a department,
    // and whose in_work is 0.
    QFuture<bool> haveItemsForWork() const;
    // True when a live item has in_work 1.
    QFuture<bool> haveItemsInWork() const;

    // Live receipts of the order of that type.
    QFuture<QList<Receipt>> receipts(const QString &type) const;
    // Live receipts of that type with the given printed and paid flags.
    QFuture<QList<Receipt>> currentReceipts(const QString &type, bool isPrinted, bool isPaid) const;
    // Live items of the order's receipts of that type.
    QFuture<QList<ReceiptItem>> items(const QString &type) const;
    // Live items of that type that no live return line takes back.
    QFuture<QList<ReceiptItem>> notReturnItems(const QString &type) const;
    // Live payments of the order's receipts of that type.
    QFuture<QList<ReceiptPayment>> listPayment(const QString &type) const;
    // The fiscal records of the order's live receipts of that type.
    QFuture<QList<ReceiptFiscal>> receiptsFiscal(const QString &type) const;
    // Live items of any receipt type with that menu id and, unless
    // recipeId is 0, that recipe id.
    QFuture<QList<ReceiptItem>> itemsByMenuId(int menuId, int recipeId) const;

    // Every keg with a keg action on a live item of the order, once per
    // such action.
    QFuture<QList<Keg>> kegs() const;
    // The keg actions of the order's live items.
    QFuture<QList<KegAction>> kegActions() const;
    // The live modifiers of the order's live items.
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChange() const;

    // The receipt uuid of one live item of that menu row; empty when none.
    QFuture<QString> anyReceiptUuid(int menuId) const;
    // The uuid of the newest live item of that menu row; empty when none.
    QFuture<QString> anyItemUuid(int menuId) const;

private:
    QString m_uuid;
};
