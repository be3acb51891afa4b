#pragma once

#include "flows/discount/idiscountflow.h"

// "undo_discount_receipt": removes the discount of the whole selected order.
// Every live item of its "full" receipts and every modifier gets its share
// back (items keep their own item discount), the receipts and the order
// carry no discount any more, and what changed is written and queued in one
// transaction; the order is stamped, so the session shows the new state.
//
// When no receipt carries a discount, a client's own discount ("client_simple")
// may be dropped while the order's client is being changed
// ("is_change_client" true): that answers [] and writes nothing.
//
// Arguments: "is_change_client" (the JSON true). Answers [] on success,
// [message, description] on a refusal or failure.
class UndoDiscountReceiptFlow : public IDiscountFlow
{
public:
    UndoDiscountReceiptFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    // False when the client exception let the run through without a write.
    bool body();

    bool m_isChangeClient = false;
};
