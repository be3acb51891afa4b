#pragma once

#include "entities/nomenclature.h"
#include "models/entitymodel.h"

// Every row of `nomenclature` (soft-deleted ones included), in ascending id
// order.
class NomenclatureModel : public EntityListModel<Nomenclature>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        NameRole,
        CategoryIdRole,
        TypeRole,
        DescriptionRole,
        CreatedAtRole,
        DeleteAtRole,
    };

    explicit NomenclatureModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted article, whether or not anything names it.
    VoidFuture removeOldEntity(int day = 0) override;
};
