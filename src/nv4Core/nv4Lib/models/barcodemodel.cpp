#include "models/barcodemodel.h"

BarcodeModel::BarcodeModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant BarcodeModel::data(const QModelIndex &index, int role) const
{
    const QList<Barcode> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Barcode &b = list.at(index.row());
    switch (role) {
    case IdRole: return b.id;
    case MenuIdRole: return b.menu_id;
    case BarcodeRole: return b.barcode;
    case CreatedAtRole: return qlonglong(b.created_at);
    case UpdatedAtRole: return qlonglong(b.updated_at);
    case DeletedAtRole: return qlonglong(b.deleted_at);
    default: return QVariant();
    }
}

QHash<int, QByteArray> BarcodeModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {MenuIdRole, "menuIdRole"},
        {BarcodeRole, "barcodeRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
}

Barcode BarcodeModel::byBarcode(const QByteArray &barcode) const
{
    return firstWhere([&barcode](const Barcode &b) { return b.barcode == barcode; });
}

VoidFuture BarcodeModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM barcode"));
}

VoidFuture BarcodeModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral(" DELETE  FROM barcode  WHERE deleted_at IS NOT NULL"));
}
