#include "models/financecategorymodel.h"

FinanceCategoryModel::FinanceCategoryModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant FinanceCategoryModel::data(const QModelIndex &index, int role) const
{
    const QList<FinanceCategory> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const FinanceCategory &c = list.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case ParentIdRole: return c.parent_id;
    case NameRole: return c.name;
    case IsActiveRole: return c.is_active;
    case AllowReplenishmentRole: return c.allow_replenishment;
    case AllowExpenseRole: return c.allow_expense;
    case AllowTransferRole: return c.allow_transfer;
    case CreatedAtRole: return qlonglong(c.created_at);
    case UpdatedAtRole: return qlonglong(c.updated_at);
    case DeletedAtRole: return qlonglong(c.deleted_at);
    default: return QVariant();
    }
}

QHash<int, QByteArray> FinanceCategoryModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {ParentIdRole, "parentIdRole"},
        {NameRole, "nameRole"},
        {IsActiveRole, "isActiveRole"},
        {AllowReplenishmentRole, "allowReplenishmentRole"},
        {AllowExpenseRole, "allowExpenseRole"},
        {AllowTransferRole, "allowTransferRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
}

FinanceCategory FinanceCategoryModel::byId(int id) const
{
    return firstWhere([id](const FinanceCategory &c) { return c.id == id; });
}

VoidFuture FinanceCategoryModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral(
        "SELECT * FROM finance_category WHERE deleted_at IS NULL and allow_in_terminal = 1"));
}

VoidFuture FinanceCategoryModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral(
        " DELETE FROM finance_category WHERE deleted_at IS NOT NULL AND id NOT IN "
        "( SELECT finance_category_id FROM shift_transaction WHERE finance_category_id IS NOT NULL);"));
}
