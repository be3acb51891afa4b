#pragma once

#include "entities/discountstep.h"
#include "models/entitymodel.h"

// Every row of `discount_step` (soft-deleted ones included), in ascending
// id order.
class DiscountStepModel : public EntityListModel<DiscountStep>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        DiscountIdRole,
        StepRole,
        PercentRole,
        UpAmountRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    explicit DiscountStepModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first step with this id; a default one when none.
    DiscountStep byId(int id) const;
    // The row of the first step with this id, or -1.
    int indexOf(const int &id) const;
    // Copies of the steps of one discount, in ascending id order.
    QList<DiscountStep> byDiscountId(int discountId) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted step.
    VoidFuture removeOldEntity(int day = 0) override;
};
