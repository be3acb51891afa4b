#pragma once

#include "entities/table.h"
#include "models/entitymodel.h"

// The restaurant tables that are not deleted, with their hall, place and
// size on the hall plan, shape and largest number of guests.
class TableModel : public EntityListModel<Table>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        HallUuidRole,
        NameRole,
        XRole,
        YRole,
        WidthRole,
        HeightRole,
        ShapeRole,
        MaxGuestRole,
    };

    explicit TableModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first table with exactly this uuid; a default Table when none.
    Table byUuid(QString uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted tables that no order names.
    VoidFuture removeOldEntity(int day = 0) override;
};
