#pragma once

#include "flows/iflow.h"

class Order;

// "change_parameters_order_flow": changes an order's status, table, creator,
// comment and client, stores and queues it in one transaction, announces
// the tables and makes it the selected order.
//
// Arguments (a missing key, null or another JSON type gives the default):
//   "order_uuid"    the order; empty: the selected order
//   "order_status"  new status when not empty
//   "client_uuid"   new client when not empty; a "client_simple" loyalty
//                   discount of the client is then spread over the order's
//                   sale receipts (this rewrites receipts, so it is allowed
//                   only while the order may be edited)
//   "comment"       new comment when not empty or "clear_comment" is true
//   "table_uuid"    new table when not empty
//   "user_id"       new creator when not 0
//   "un_pin_client" true: the client is removed (after any discount above)
//   "clear_comment" true: the comment is set even when empty
// Result: [] or [message, description]; an unknown order answers
// ["Заказ не найден", ""] and stores nothing.
class ChangeParametersOrderFlow : public IFlow
{
public:
    ChangeParametersOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // Spreads a client discount percent (times 100) over the sale receipts of
    // the order named by the flow's order uuid and replaces `order` with the
    // order the distribution gives. Runs inside the body's transaction.
    void discountForClient(int percent, Order &order);

private:
    QString m_orderUuid;
    QString m_orderStatus;
    QString m_clientUuid;
    QString m_comment;
    QString m_tableUuid;
    int m_userId = 0;
    bool m_unPinClient = false;
    bool m_clearComment = false;
};
