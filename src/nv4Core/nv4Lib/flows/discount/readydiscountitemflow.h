#pragma once

#include <QJsonArray>

#include "flows/discount/idiscountflow.h"

// "change_discount_receipt_item": a stored discount (table `discount`, by
// "id") on chosen items of the selected order, while its weekly schedule
// covers now. No item may end below its quantity times its own menu item's
// minimum price. The order's receipt discount is spread again over the new
// amounts, and what changed is written and queued in one transaction.
//
// Arguments: "id" (a whole number), "uuids_array" (item uuids). Answers []
// on success, [message, description] on a refusal or failure.
class ReadyDiscountItemFlow : public IDiscountFlow
{
public:
    ReadyDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    int m_id = 0;
    QJsonArray m_uuids;
};
