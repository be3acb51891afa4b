#include "models/departmentmodel.h"

DepartmentModel::DepartmentModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant DepartmentModel::data(const QModelIndex &index, int role) const
{
    const QList<Department> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Department &d = list.at(index.row());
    switch (role) {
    case IdRole: return d.id;
    case NameRole: return d.name;
    case CreatedAtRole: return qlonglong(d.created_at);
    case UpdatedAtRole: return qlonglong(d.updated_at);
    case DeletedAtRole: return qlonglong(d.deleted_at);
    default: return QVariant();
    }
}

QHash<int, QByteArray> DepartmentModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {NameRole, "nameRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
}

Department DepartmentModel::byId(int id) const
{
    // One copy of list and index, taken together.
    const DepartmentRows rows = current();
    const auto it = rows.byId.constFind(id);
    return it == rows.byId.cend() ? Department() : rows.list.at(*it);
}

VoidFuture DepartmentModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM department"));
}

VoidFuture DepartmentModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM department  WHERE deleted_at IS NOT NULL  AND id NOT IN "
                                "(  SELECT department_id FROM menu WHERE department_id IS NOT NULL) "));
}
