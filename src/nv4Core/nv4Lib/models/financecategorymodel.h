#pragma once

#include "entities/financecategory.h"
#include "models/entitymodel.h"

// The finance categories of shift cash transactions that are not deleted
// and are allowed on the terminal.
class FinanceCategoryModel : public EntityListModel<FinanceCategory>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        ParentIdRole,
        NameRole,
        IsActiveRole,
        AllowReplenishmentRole,
        AllowExpenseRole,
        AllowTransferRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
    };

    explicit FinanceCategoryModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first category with this id; a default FinanceCategory when none.
    FinanceCategory byId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted categories that no cash transaction names.
    VoidFuture removeOldEntity(int day = 0) override;
};
