#pragma once

#include "entities/discount.h"
#include "models/entitymodel.h"

// Every row of `discount` (soft-deleted ones included), in ascending id
// order. The filtered discount lists read typeRole, forEntityRole,
// deletedAtRole and scheduleRole by number.
class DiscountModel : public EntityListModel<Discount>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        NameRole,
        PercentRole,
        SumRole,
        DescriptionRole,
        EntityRole,
        EntityIoTypeRole,
        CalcTypeRole,
        ForEntityRole,
        IsActiveRole,
        IsDefaultRole,
        IsStepsRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
        ScheduleRole,
    };

    explicit DiscountModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first discount with this id; a default one when none.
    Discount byId(int id) const;
    // The row of the first discount with this id, or -1.
    int indexOf(const int &id) const;

    // Appends a copy of the discount, shown to the views in one reset.
    void insertToModel(Discount *discount);
    // Empties the rows, shown to the views in one reset.
    void clearModel();

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted discounts that no receipt, receipt item or
    // discount step names (run the step purge first).
    VoidFuture removeOldEntity(int day = 0) override;
};
