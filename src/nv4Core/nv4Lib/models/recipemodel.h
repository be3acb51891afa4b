#pragma once

#include "entities/recipe.h"
#include "models/entitymodel.h"

// Every row of `recipe` (soft-deleted ones included), in ascending id order.
class RecipeModel : public EntityListModel<Recipe>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        NomenclatureIdRole,
        IsDefaultRole,
        NameRole,
        PriceRole,
        QuantityRole,
        ActiveFromRole,
        ActiveToRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
        QuantityInRole,
        MinQuantityInRole,
        StepQuantityInRole,
        ProcessDescriptionRole,
    };

    explicit RecipeModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first recipe with this id; a default one when none.
    Recipe byId(int id) const;
    // The row of the first recipe with this id, or -1.
    int indexOf(const int &id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted recipe.
    VoidFuture removeOldEntity(int day = 0) override;
};
