#pragma once

#include "flows/order/ichangeorder.h"

// "create_order": opens a new order in the current general shift with the
// next number and the first active order status, stores and queues it in one
// transaction, announces the table and makes it the selected order.
//
// Arguments: "tableUuid" (default ""), "source_type" (default "self"),
// "source" (default "local"); a missing key or one that is not a string
// takes the default. Result: [] or [message, description].
class CreateOrderFlow : public IChangeOrder
{
public:
    CreateOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_tableUuid;
    QString m_sourceType;
    QString m_source;
};
