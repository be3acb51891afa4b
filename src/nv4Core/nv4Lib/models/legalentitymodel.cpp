#include "models/legalentitymodel.h"

LegalEntityModel::LegalEntityModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant LegalEntityModel::data(const QModelIndex &index, int role) const
{
    const QList<LegalEntity> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const LegalEntity &e = list.at(index.row());
    switch (role) {
    case IdRole: return e.id;
    case UuidRole: return e.uuid;
    case ParentIdRole: return e.parent_id;
    case TaxationRole: return e.taxation;
    case ReverseNameRole: return e.reverse_name;
    case NameRole: return e.name;
    case InnRole: return e.inn;
    case KppRole: return e.kpp;
    case LegalAdressRole: return e.legal_address;
    case PostAdressRole: return e.post_address;
    case CreatedAtRole: return qlonglong(e.created_at);
    case UpdatedAtRole: return qlonglong(e.updated_at);
    case DeletedAtRole: return qlonglong(e.deleted_at);
    default: return QVariant();
    }
}

QHash<int, QByteArray> LegalEntityModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {ParentIdRole, "parentIdRole"},
        {TaxationRole, "taxationRole"},
        {ReverseNameRole, "reverseNameRole"},
        {NameRole, "nameRole"},
        {InnRole, "innRole"},
        {KppRole, "kppRole"},
        {LegalAdressRole, "legalAdressRole"},
        {PostAdressRole, "postAdressRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
}

LegalEntity LegalEntityModel::byId(int id) const
{
    return firstWhere([id](const LegalEntity &e) { return e.id == id; });
}

LegalEntity LegalEntityModel::byUuid(QString uuid) const
{
    return firstWhere([&uuid](const LegalEntity &e) { return e.uuid == uuid; });
}

int LegalEntityModel::indexOf(const int &id) const
{
    return indexWhere([id](const LegalEntity &e) { return e.id == id; });
}

VoidFuture LegalEntityModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM legal_entity WHERE deleted_at IS NULL ORDER BY id ASC;"));
}

VoidFuture LegalEntityModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM legal_entity WHERE deleted_at IS NOT NULL AND uuid NOT IN "
                                "(SELECT legal_entity_uuid FROM receipt WHERE legal_entity_uuid IS NOT NULL)"));
}
