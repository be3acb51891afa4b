#pragma once

#include <QString>

#include "entities/order.h"
#include "flows/iflow.h"

// "order_status": sets the kitchen status of an order ("packaged", "given",
// or any other text; neither the order's current status nor the value is
// checked). The order is read (soft-deleted orders too), its status and
// updated_at are written and the change is queued in the outbox, as one
// transaction on a worker thread; "order" is announced once it has
// committed.
//
// Arguments: "uuid" (the order), "statusName" (the new status); a missing
// key or a value that is not a string reads as "".
//
// Answer: [] on success; [message, description] on failure, such as
// ["Неудалось найти заказ", ""] for a uuid that names no order. Nothing of a
// failed command stays stored or queued.
class OrderStatusFlow : public IFlow
{
public:
    OrderStatusFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_uuid;
    QString m_statusName;
    // The order as read, then as changed; lives as long as the flow.
    Order m_order;
};
