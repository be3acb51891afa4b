#pragma once

#include <QHash>

#include "entities/recipechangeto.h"
#include "models/entitymodel.h"

// The rows of the modifier-option model with their id index (the row of
// the last record with each id), built together.
struct RecipeChangeToRows
{
    QList<RecipeChangeTo> list;
    QHash<int, int> byId;

    void append(const RecipeChangeTo &option)
    {
        byId.insert(option.id, int(list.size()));
        list.append(option);
    }
};

// Every row of `recipe_change_to` (the modifier options, soft-deleted ones
// included), in ascending id order, with a lookup by id.
class RecipeChangeToModel : public EntityListModel<RecipeChangeTo, RecipeChangeToRows>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        PriceRole,
        RecipeChangeUuidRole,
        NomenclatureIdRole,
        NomenclatureRecipeIdRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    explicit RecipeChangeToModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy through the id index; a default record when the id is unknown.
    RecipeChangeTo byId(int id) const;
    // The row of the first record with this id, or -1.
    int indexOf(const int &id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted option.
    VoidFuture removeOldEntity(int day = 0) override;
};
