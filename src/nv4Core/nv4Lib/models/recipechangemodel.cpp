/*
 * Serves the modifiers to views by role and to other code by id or uuid. Views read the rows in
 * place, whereas byId() and byUuid() work on a local copy and go through its indexes; indexOf()
 * scans the rows instead.
 */
#include "recipechangemodel.h"

RecipeChangeModel::RecipeChangeModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant RecipeChangeModel::data(const QModelIndex &index, int role) const
{
    const QList<RecipeChange> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const RecipeChange &c = list.at(index.row());
    switch (role) {
    case IdRole:
        return c.id;
    case UuidRole:
        return c.uuid;
    case NameRole:
        return c.name;
    case CreatedAtRole:
        return c.created_at;
    case UpdatedAtRole:
        return c.updated_at;
    default:
        // priceRole: a modifier has no price.
        return {};
    }
}

QHash<int, QByteArray> RecipeChangeModel::roleNames() const
{
    // priceRole keeps its name here although data() answers it with an empty QVariant.
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {PriceRole, "priceRole"},
        {NameRole, "nameRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
    };
}

RecipeChange RecipeChangeModel::byId(int id) const
{
    // The find and the list access use one copy, so the row number fits the list even if a reload
    // replaces the rows meanwhile.
    const RecipeChangeRows rows = current();
    const auto it = rows.byId.constFind(id);
    return it == rows.byId.cend() ? RecipeChange() : rows.list.at(*it);
}

RecipeChange RecipeChangeModel::byUuid(QString uuid) const
{
    const RecipeChangeRows rows = current();
    // A NULL uuid was read as the empty text: one key with "".
    const auto it = rows.byUuid.constFind(uuid);
    return it == rows.byUuid.cend() ? RecipeChange() : rows.list.at(*it);
}

int RecipeChangeModel::indexOf(const int &id) const
{
    const int wanted = id;
    // With a repeated id this differs from byId(): if rows 0 and 2 both carry id 7, the scan
    // returns 0 while the index leads to row 2.
    return indexWhere([wanted](const RecipeChange &c) { return c.id == wanted; });
}

VoidFuture RecipeChangeModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM recipe_change ORDER BY id ASC;"));
}

VoidFuture RecipeChangeModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM recipe_change WHERE deleted_at IS NOT NULL"));
}
