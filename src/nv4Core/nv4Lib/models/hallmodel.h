#pragma once

#include "entities/hall.h"
#include "models/entitymodel.h"

// The halls that are not deleted, oldest first.
class HallModel : public EntityListModel<Hall>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        TextRole,
    };

    explicit HallModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the first hall with this id, or -1.
    int indexOf(const int &id) const;
    // The uuid of the oldest hall; a null text when there is none.
    QString firstHall() const;
    // The first hall with exactly this uuid; a default Hall when none.
    Hall byUuid(const QString &uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted halls that no table row names.
    VoidFuture removeOldEntity(int day = 0) override;
};
