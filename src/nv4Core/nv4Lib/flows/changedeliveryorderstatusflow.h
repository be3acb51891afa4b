#pragma once

#include <QString>

#include "flows/iflow.h"

// "change_delivery_order_status_flow": moves an order one step along the
// delivery statuses "created", "production", "preparation", "produced",
// "to_client", "given" (a status outside the chain, or the last one, stays),
// or cancels it ("closed") from any status. The order is stamped in every
// case. Written and queued in one transaction; the session's selected order
// is left as it is.
//
// Arguments: "order_uuid" (text; empty: the selected order), "cancel_order"
// (the JSON true). Answers [] on success, ["Неудалось найти заказ", ""] for
// an order that is not stored, [message, description] on a failure.
class ChangeDeliveryOrderStatusFlow : public IFlow
{
public:
    ChangeDeliveryOrderStatusFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_orderUuid;
    bool m_cancel = false;
};
