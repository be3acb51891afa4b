/*
 * Reads order statuses through two fixed statements, one matching the bound name and one picking
 * the first active status.
 */
#include "orderstatuslogic.h"

#include "logicquery.h"

namespace {
const QString kOrderStatus = QStringLiteral("SELECT * from `order_status` WHERE name = ?");
const QString kFirstActive =
    QStringLiteral("SELECT name FROM 'order_status' WHERE is_active = 1 ORDER BY id ASC LIMIT 1");
} // namespace

using namespace LogicQuery;

OrderStatusLogic::OrderStatusLogic(const QString &name)
    : m_name(name)
{
}

QFuture<OrderStatus> OrderStatusLogic::orderStatus() const
{
    return one<OrderStatus>(kOrderStatus, {m_name});
}

QFuture<QString> OrderStatusLogic::firstActive() const
{
    // Binds no values, so the result is the same whatever name the object was made with.
    return textValue(kFirstActive, {}, QStringLiteral("name"));
}
