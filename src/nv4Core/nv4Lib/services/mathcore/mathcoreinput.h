#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

// One discount to spread over receipt items.
struct DiscountParams
{
    // "percent" (exactly, case-sensitive) selects percent arithmetic; any
    // other text selects sum arithmetic.
    QString type;
    // The percentage times 100 (1000 is 10 %); read in percent arithmetic.
    int percent = 0;
    // Kopecks; read in sum arithmetic. In receipt mode the amount for all
    // items together, in item mode the amount for each item.
    qint64 sum = 0;
    // 1 spreads the discount over the receipt (receipt mode); any other
    // value discounts each item by itself (item mode; callers use 0).
    int scope = 1;
};

// What the distribution works on: copies of the order, its receipts, the
// items in the order in which the remainder is spread, their modifiers (any
// superset; matched by receipt_item_uuid) and the discount.
struct MathCoreInput
{
    Order order;
    QList<Receipt> receipts;
    QList<ReceiptItem> items;
    QList<ReceiptItemRecipeChange> recipeChanges;
    DiscountParams params;
};

// The input's order, receipts, items and modifiers with the discount spread
// over them: same lengths and order, every written field marked changed.
struct MathCoreResult
{
    Order order;
    QList<Receipt> receipts;
    QList<ReceiptItem> items;
    QList<ReceiptItemRecipeChange> recipeChanges;
    // The uuids of the items and modifiers where a division met a zero
    // quantity or a zero base: their unit price (or modifier share) was set
    // to 0 instead. Empty when every division could be made.
    QStringList undivided;
};
