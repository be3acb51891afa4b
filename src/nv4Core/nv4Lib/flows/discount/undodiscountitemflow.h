#pragma once

#include <QJsonArray>

#include "flows/discount/idiscountflow.h"

// "undo_discount_item": removes the item-level discount of chosen items of
// the selected order. Each item's total becomes its menu and recipe price
// times its quantity, less its share of the receipt discount, plus its
// modifiers, whose item discount is given back too. The order's receipt
// discount is spread again over the new amounts, and what changed is written
// and queued in one transaction.
//
// Arguments: "uuids_array" (item uuids; the first must carry a discount).
// Answers [] on success, [message, description] on a refusal or failure.
class UndoDiscountItemFlow : public IDiscountFlow
{
public:
    UndoDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QJsonArray m_uuids;
};
