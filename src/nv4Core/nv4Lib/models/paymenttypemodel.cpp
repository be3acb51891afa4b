/*
 * Offers the payment types in use to views and clears out deleted ones that payments no longer
 * refer to. The list and the purge select by different rules: a type that is inactive but not
 * deleted is missing from the rows, yet its record stays in the table.
 */
#include "models/paymenttypemodel.h"

PaymentTypeModel::PaymentTypeModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant PaymentTypeModel::data(const QModelIndex &index, int role) const
{
    const QList<PaymentType> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const PaymentType &p = list.at(index.row());
    switch (role) {
    case IdRole: return p.id;
    case TypeRole: return p.type;
    case NameRole: return p.name;
    case IsFiscalRole: return p.is_fiscal;
    case IconRole: return p.icon;
    case ImageRole: return p.image;
    default: return QVariant();
    }
}

QHash<int, QByteArray> PaymentTypeModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {TypeRole, "typeRole"},
        {NameRole, "nameRole"},
        {IsFiscalRole, "isFiscalRole"},
        {IconRole, "iconRole"},
        {ImageRole, "imageRole"},
    };
}

VoidFuture PaymentTypeModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral(
        "SELECT * FROM payment_type WHERE is_active = 1 AND deleted_at IS NULL ORDER BY created_at;"));
}

VoidFuture PaymentTypeModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // The inner IS NOT NULL is needed: one NULL in the subquery would keep NOT IN from ever being
    // true. For id 5, NOT IN (3, NULL) gives NULL, so nothing would be deleted.
    return purge(QStringLiteral(
        " DELETE FROM payment_type  WHERE deleted_at IS NOT NULL AND id NOT IN "
        "( SELECT payment_type_id FROM receipt_payment WHERE payment_type_id IS NOT NULL )"));
}
