#pragma once

#include <QJsonArray>
#include <QString>

#include "flows/discount/idiscountflow.h"

// "change_free_discount_receipt_item": a discount typed in by the user on
// chosen items of the selected order, a whole percentage ("type" "percent")
// or a sum in kopecks for each item (any other "type"). The items lose any
// stored discount they named; the order's receipt discount is spread again
// over the new amounts, and what changed is written and queued in one
// transaction.
//
// Arguments: "type", "value" (a whole number), "uuids_array" (item uuids).
// Answers [] on success, [message, description] on a refusal or failure.
class FreeDiscountItemFlow : public IDiscountFlow
{
public:
    FreeDiscountItemFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_type;
    int m_value = 0;
    QJsonArray m_uuids;
};
