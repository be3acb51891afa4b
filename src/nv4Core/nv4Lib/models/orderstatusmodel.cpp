/*
 * Shows the active order statuses to views and looks them up by name. data() reads the view rows
 * by role, while the lookups hand a predicate to the base class's searches; update() supplies the
 * rows both work on.
 */
#include "models/orderstatusmodel.h"

OrderStatusModel::OrderStatusModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant OrderStatusModel::data(const QModelIndex &index, int role) const
{
    const QList<OrderStatus> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const OrderStatus &s = list.at(index.row());
    switch (role) {
    case NameRole: return s.name;
    case TextRole: return s.title;
    case ColorRole: return s.color;
    case ActiveRole: return s.is_active;
    default: return QVariant();
    }
}

QHash<int, QByteArray> OrderStatusModel::roleNames() const
{
    return {
        {NameRole, "nameRole"},
        {TextRole, "textRole"},
        {ColorRole, "colorRole"},
        {ActiveRole, "activeRole"},
    };
}

OrderStatus OrderStatusModel::byName(QString name) const
{
    // The match is exact, case included; when several statuses share a name, the first in row
    // order is taken.
    return firstWhere([&name](const OrderStatus &s) { return s.name == name; });
}

int OrderStatusModel::indexOf(const QString &name) const
{
    return indexWhere([&name](const OrderStatus &s) { return s.name == name; });
}

QString OrderStatusModel::getFirstActive()
{
    // The query in update() keeps is_active = 1 and sorts by id, so after a load the lowest id
    // decides.
    return firstWhere([](const OrderStatus &s) { return s.is_active; }).name;
}

VoidFuture OrderStatusModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM order_status WHERE is_active = 1  ORDER BY id ASC;"));
}

VoidFuture OrderStatusModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // Inactive statuses stay in the table, though update() leaves them out of the rows.
    return QtFuture::makeReadyFuture();
}
