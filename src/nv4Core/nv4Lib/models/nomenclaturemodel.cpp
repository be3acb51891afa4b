/*
 * Answers views with nomenclature fields by role and refills the rows from one query. Loading and
 * purging are handed to the base class, so what stands here is the SQL and the mapping between
 * roles and fields.
 */
#include "nomenclaturemodel.h"

NomenclatureModel::NomenclatureModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant NomenclatureModel::data(const QModelIndex &index, int role) const
{
    const QList<Nomenclature> &list = viewRows().list;
    // An invalid index has row -1 and gets an empty QVariant, like a row past the end; with three
    // rows, 0 to 2 pass.
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const Nomenclature &n = list.at(index.row());
    switch (role) {
    case IdRole:
        return n.id;
    case UuidRole:
        return n.uuid;
    case NameRole:
        return n.name;
    case CategoryIdRole:
        return n.category_id;
    case TypeRole:
        return n.type;
    case DescriptionRole:
        return n.description;
    case CreatedAtRole:
        return n.created_at;
    case DeleteAtRole:
        return n.deleted_at;
    default:
        return {};
    }
}

QHash<int, QByteArray> NomenclatureModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {NameRole, "nameRole"},
        {CategoryIdRole, "categoryIdRole"},
        {TypeRole, "typeRole"},
        {DescriptionRole, "descriptionRole"},
        {CreatedAtRole, "createdAtRole"},
        {DeleteAtRole, "deleteAtRole"},
    };
}

VoidFuture NomenclatureModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    // The uuid narrows nothing: each call reads the whole table.
    return load(QStringLiteral("SELECT * FROM nomenclature ORDER BY id ASC;"));
}

VoidFuture NomenclatureModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // Age plays no part, so a row soft-deleted a moment ago goes too.
    return purge(QStringLiteral(" DELETE FROM nomenclature WHERE deleted_at IS NOT NULL"));
}
