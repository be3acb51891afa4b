#pragma once

#include "entities/orderstatus.h"
#include "models/entitymodel.h"

// The active order statuses (name, title, colour), by id. Nothing of them
// is ever purged.
class OrderStatusModel : public EntityListModel<OrderStatus>
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        TextRole,
        ColorRole,
        ActiveRole,
    };

    explicit OrderStatusModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    OrderStatus byName(QString name) const;
    int indexOf(const QString &name) const;
    // The name of the first active status in row order; empty when none.
    QString getFirstActive();

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Purges nothing: returns a finished future.
    VoidFuture removeOldEntity(int day = 0) override;
};
