#pragma once

#include <QJsonArray>

#include "flows/receiptitem/ichangereceiptitem.h"

// "up_receipt_item_qty": raises a line of piece goods to a number of units.
// The line is the set of its unit rows (quantity 1 each); the first named
// row stands for it. Missing units are added as new rows copied from the
// line's identity (menu item, receipt, recipe, comment, menu price) at the
// recipe's present price; then the order's discounts are spread anew and
// the changes are written and queued in one transaction. Lines of bulk
// menu items are refused.
//
// Arguments: "qty" (the number of units the line is to have, truncated),
// "uuids_array" (the line's present unit rows). Answers [] on success,
// [message, description] on failure.
class UpReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    UpReceiptItemQtyFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The recipe's price per unit in kopecks (0 without a recipe).
    qint64 getRecipePrice(int recipeId);

private:
    void body();

    int m_quantity = 0;
    QJsonArray m_uuids;
};
