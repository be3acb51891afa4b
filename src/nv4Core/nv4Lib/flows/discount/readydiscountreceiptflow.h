#pragma once

#include "flows/discount/idiscountflow.h"

// "change_discount_receipt": a stored discount (table `discount`, by
// "discount_id") on the whole selected order while its weekly schedule
// covers now, spread over the items of its "full" receipts in proportion to
// their amounts; the receipts and the order name the discount. Written and
// queued in one transaction.
//
// Arguments: "discount_id" (a whole number). Answers [] on success,
// [message, description] on a refusal or failure.
class DiscountReceiptFlow : public IDiscountFlow
{
public:
    DiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    int m_discountId = 0;
};
