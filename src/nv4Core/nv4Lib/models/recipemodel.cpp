/*
 * Serves the rows held by the inherited list to Qt views, one role per field. Reloading and
 * purging only pass an SQL statement to load() and purge() of the base class; the lookups and
 * data() read the rows in memory, so they reflect the last load and not the table itself.
 */
#include "recipemodel.h"

RecipeModel::RecipeModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant RecipeModel::data(const QModelIndex &index, int role) const
{
    const QList<Recipe> &list = viewRows().list;
    // An invalid index has row -1 and ends here, as does a row past the end: with 3 rows, 0 to 2
    // pass and 3 gives an invalid variant.
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const Recipe &r = list.at(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case UuidRole:
        return r.uuid;
    case NomenclatureIdRole:
        return r.nomenclature_id;
    case IsDefaultRole:
        return r.is_default;
    case NameRole:
        return r.name;
    case PriceRole:
        return r.price;
    case QuantityRole:
        return r.quantity;
    case ActiveFromRole:
        return r.active_from;
    case ActiveToRole:
        return r.active_to;
    case CreatedAtRole:
        return r.created_at;
    case UpdatedAtRole:
        return r.updated_at;
    case DeletedAtRole:
        return r.deleted_at;
    case QuantityInRole:
        return r.quantity_in;
    case MinQuantityInRole:
        return r.min_quantity_in;
    case StepQuantityInRole:
        return r.step_quantity_in;
    case ProcessDescriptionRole:
        return r.process_description;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecipeModel::roleNames() const
{
    // A role added to the enum needs an entry here and a case in data(); without the entry QML
    // cannot reach it by name.
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {NomenclatureIdRole, "nomenclatureIdRole"},
        {IsDefaultRole, "isDefaultRole"},
        {NameRole, "nameRole"},
        {PriceRole, "priceRole"},
        {QuantityRole, "quantityRole"},
        {ActiveFromRole, "activeFromRole"},
        {ActiveToRole, "activeToRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
        {QuantityInRole, "quantityInRole"},
        {MinQuantityInRole, "minQuantityInRole"},
        {StepQuantityInRole, "stepQuantityInRole"},
        {ProcessDescriptionRole, "processDescriptionRole"},
    };
}

Recipe RecipeModel::byId(int id) const
{
    return firstWhere([id](const Recipe &r) { return r.id == id; });
}

int RecipeModel::indexOf(const int &id) const
{
    // The predicate keeps its own copy of the id rather than a reference to the caller's int.
    const int wanted = id;
    return indexWhere([wanted](const Recipe &r) { return r.id == wanted; });
}

VoidFuture RecipeModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    // No filter on deleted_at, so readers that want live recipes must check that field themselves.
    return load(QStringLiteral("SELECT * FROM recipe ORDER BY id ASC;"));
}

VoidFuture RecipeModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // With the day count ignored, a recipe soft-deleted a minute ago is purged like one deleted a
    // year ago.
    return purge(QStringLiteral("DELETE FROM recipe WHERE deleted_at IS NOT NULL"));
}
