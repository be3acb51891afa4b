#pragma once

#include "entities/warehousewriteoffreason.h"
#include "models/entitymodel.h"

// The warehouse write-off reasons that are not deleted, by id.
class WarehouseWriteoffReasonModel : public EntityListModel<WarehouseWriteoffReason>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        NameRole,
        ForWriteoffRole,
        ForReceiptItemRole,
    };

    explicit WarehouseWriteoffReasonModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted reason.
    VoidFuture removeOldEntity(int day = 0) override;
};
