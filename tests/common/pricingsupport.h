#pragma once

// Records for the tests of the pricing maths: items, modifiers, receipts and
// menu items built without setters, so their changed masks start empty.

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

namespace pricingtest {

inline ReceiptItem item(const QString &uuid, qint64 menuPrice, double quantity = 1.0,
                        const QString &receiptUuid = QStringLiteral("r1"), int menuId = 0)
{
    ReceiptItem i;
    i.uuid = uuid;
    i.receipt_uuid = receiptUuid;
    i.menu_id = menuId;
    i.menu_price = menuPrice;
    i.quantity = quantity;
    i.price = menuPrice;
    i.total = qint64(double(menuPrice) * quantity);
    i.updated_at = 5;
    return i;
}

inline ReceiptItemRecipeChange change(const QString &uuid, const QString &itemUuid, qint64 total,
                                      double quantity = 1.0)
{
    ReceiptItemRecipeChange c;
    c.uuid = uuid;
    c.receipt_item_uuid = itemUuid;
    c.total = total;
    c.price = total;
    c.quantity = quantity;
    c.updated_at = 5;
    return c;
}

inline Receipt receipt(const QString &uuid, const QString &orderUuid)
{
    Receipt r;
    r.uuid = uuid;
    r.order_uuid = orderUuid;
    r.type = Receipt::TYPE_FULL;
    r.updated_at = 5;
    return r;
}

inline Menu menu(int id, double maxDiscount, double maxExpense = 100.0,
                 double maxReplenishment = 100.0)
{
    Menu m;
    m.id = id;
    m.uuid = QStringLiteral("menu-%1").arg(id);
    m.max_discount_percent = maxDiscount;
    m.max_expense_bonus_percent = maxExpense;
    m.max_replenishment_bonus_percent = maxReplenishment;
    return m;
}

// The keys of a record's outbox body besides the three that every body
// carries (uuid, created_at, updated_at).
template<typename Record>
QSet<QString> changedKeys(const Record &record)
{
    QSet<QString> keys;
    const QJsonObject body = record.changedToJson();
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.insert(it.key());
    keys.remove(QStringLiteral("uuid"));
    keys.remove(QStringLiteral("created_at"));
    keys.remove(QStringLiteral("updated_at"));
    return keys;
}

} // namespace pricingtest
