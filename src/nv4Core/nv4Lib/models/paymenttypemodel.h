#pragma once

#include "entities/paymenttype.h"
#include "models/entitymodel.h"

// The payment types that are active and not deleted, oldest first.
class PaymentTypeModel : public EntityListModel<PaymentType>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        NameRole,
        IsFiscalRole,
        IconRole,
        ImageRole,
    };

    explicit PaymentTypeModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The whole list at the time of the call (a later reload does not
    // change a list already returned).
    QList<PaymentType> getList() const { return rows(); }

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted payment types that no payment names.
    VoidFuture removeOldEntity(int day = 0) override;
};
