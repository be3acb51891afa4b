#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_receipt_item_bulk_qty": sets a new quantity for an item (a weight,
// a volume drawn from a keg). The item is never edited in place: it is
// written off (deleted with a warehouse write-off reason, out of work) and,
// unless the new quantity is 0, a new item with the new quantity takes its
// place on the same receipt, keeping its menu item, prices, marking,
// discount settings, nomenclature, comment and modifiers. A keg draw is
// given back (its keg action deleted) and drawn anew as a new "sale"
// action, within what the keg holds. The order's discounts are spread anew
// and only what changed is written and queued, in one transaction.
//
// Arguments: "uuid" (the item), "reason_uuid", "qty" (0 writes the item off
// without a replacement). Answers [] on success, [message, description] on
// failure.
class ReceiptItemBulkQtyFlow : public IChangeReceiptItem
{
public:
    ReceiptItemBulkQtyFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The writing tail of both paths: discounts spread anew, the receipt
    // dropped when left empty, the order, receipts, items and modifiers
    // written where they changed, then the keg and its actions.
    void save(const QList<ReceiptItem> &items, int menuId, int recipeId,
              const QList<ReceiptItemRecipeChange> &changes, const Keg &keg, const QList<KegAction> &actions,
              bool localOnly);

private:
    // Answers whether the order table is part of what changed.
    bool body();

    QString m_uuid;
    QString m_reasonUuid;
    double m_quantity = 0;
};
