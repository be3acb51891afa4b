#pragma once

#include <QString>

#include "flows/discount/idiscountflow.h"

// "change_free_discount_receipt": a discount typed in by the user on the
// whole selected order, a percentage ("type" "percent", hundredths kept) or
// a sum in kopecks (any other "type"), spread over the items of its "full"
// receipts in proportion to their amounts. The receipts and the order name
// no stored discount afterwards. Written and queued in one transaction.
//
// Arguments: "type", "value" (a number). Answers [] on success, [message,
// description] on a refusal or failure.
class FreeDiscountReceiptFlow : public IDiscountFlow
{
public:
    FreeDiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_type;
    double m_value = 0;
};
