/*
 * Lists the write-off reasons that are not soft-deleted, each with its two usage flags, for Qt
 * views. update() loads them through the base class, data() reads them by role, and
 * removeOldEntity() erases the soft-deleted ones from the database.
 */
#include "models/warehousewriteoffreasonmodel.h"

WarehouseWriteoffReasonModel::WarehouseWriteoffReasonModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant WarehouseWriteoffReasonModel::data(const QModelIndex &index, int role) const
{
    const QList<WarehouseWriteoffReason> &list = viewRows().list;
    // Keeps list.at() within range: the row is -1 for an invalid index and may be too large for
    // one made before the list shrank.
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const WarehouseWriteoffReason &r = list.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case UuidRole: return r.uuid;
    case NameRole: return r.name;
    case ForWriteoffRole: return r.for_writeoff;
    case ForReceiptItemRole: return r.for_receipt_item;
    default: return QVariant();
    }
}

QHash<int, QByteArray> WarehouseWriteoffReasonModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {NameRole, "nameRole"},
        {ForWriteoffRole, "forWriteoffRole"},
        {ForReceiptItemRole, "forReceiptItemRole"},
    };
}

VoidFuture WarehouseWriteoffReasonModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM warehouse_writeoff_reason WHERE deleted_at IS NULL ORDER BY id ASC;"));
}

VoidFuture WarehouseWriteoffReasonModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // Neither the age nor the use of a reason is tested: a reason deleted a minute ago goes as
    // well.
    return purge(QStringLiteral("DELETE FROM warehouse_writeoff_reason WHERE deleted_at IS NOT NULL;"));
}
