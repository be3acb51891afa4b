/*
 * Serves the options of the modifiers, with their price and nomenclature links, to views by role
 * and to other code by id. update() reads the whole table, soft-deleted rows included, and
 * removeOldEntity() deletes those soft-deleted rows from it.
 */
#include "recipechangetomodel.h"

RecipeChangeToModel::RecipeChangeToModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant RecipeChangeToModel::data(const QModelIndex &index, int role) const
{
    const QList<RecipeChangeTo> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const RecipeChangeTo &o = list.at(index.row());
    switch (role) {
    case IdRole:
        return o.id;
    case PriceRole:
        return o.price;
    case NomenclatureIdRole:
        return o.nomenclature_id;
    case NomenclatureRecipeIdRole:
        return o.nomenclature_recipe_id;
    case CreatedAtRole:
        return o.created_at;
    case UpdatedAtRole:
        return o.updated_at;
    default:
        // recipeChangeUuidRole: the option holds only the modifier's id.
        return {};
    }
}

QHash<int, QByteArray> RecipeChangeToModel::roleNames() const
{
    // recipeChangeUuidRole is listed like the others, but data() has no case for it and returns an
    // empty QVariant.
    return {
        {IdRole, "idRole"},
        {PriceRole, "priceRole"},
        {RecipeChangeUuidRole, "recipeChangeUuidRole"},
        {NomenclatureIdRole, "nomenclatureIdRole"},
        {NomenclatureRecipeIdRole, "nomenclatureRecipeIdRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
    };
}

RecipeChangeTo RecipeChangeToModel::byId(int id) const
{
    // Holding the copy in a local keeps the iterator valid until the record has been copied out,
    // and keeps index and list from the same load.
    const RecipeChangeToRows rows = current();
    const auto it = rows.byId.constFind(id);
    // An unknown id yields a default-constructed option, so callers have to tell that apart from a
    // real one.
    return it == rows.byId.cend() ? RecipeChangeTo() : rows.list.at(*it);
}

int RecipeChangeToModel::indexOf(const int &id) const
{
    const int wanted = id;
    // Searches the rows in order without the index, so the cost grows with the list.
    return indexWhere([wanted](const RecipeChangeTo &o) { return o.id == wanted; });
}

VoidFuture RecipeChangeToModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM recipe_change_to ORDER BY id ASC;"));
}

VoidFuture RecipeChangeToModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM recipe_change_to WHERE deleted_at IS NOT NULL"));
}
