#pragma once

#include <QFuture>
#include <QString>

#include "entities/orderstatus.h"

// The order statuses (table `order_status`): the status of a given name and
// the name of the first active status, which a new order receives. Made by
// LogicService::orderStatus(); each method runs one statement (logicquery.h).
class OrderStatusLogic
{
public:
    explicit OrderStatusLogic(const QString &name);

    // The status whose name equals the bound text exactly, active or not;
    // a default OrderStatus when none.
    QFuture<OrderStatus> orderStatus() const;
    // The name of the active status with the smallest id; empty when none.
    QFuture<QString> firstActive() const;

private:
    QString m_name;
};
