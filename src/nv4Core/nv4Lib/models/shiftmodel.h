#pragma once

#include <QList>

#include "entities/shift.h"
#include "models/entitymodel.h"
#include "models/modellifetime.h"

// Every cash shift, general and personal, highest number first. The shift
// flows and the applier of received shifts write shifts through insert().
class ShiftModel : public EntityListModel<Shift>
{
    Q_OBJECT
public:
    // Role 262 is not assigned.
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        ParentUuidRole,
        TypeRole,
        NumberRole,
        UserIdRole = Qt::UserRole + 7,
        CreatedByRole,
        CreatedAtRole,
        UpdatedAtRole,
        ClosedAtRole,
    };

    explicit ShiftModel(QObject *parent = nullptr);

    // removeOldEntity() purges with 0 days.
    using EntityModel::removeOldEntity;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first shift with exactly this uuid; a default Shift when none.
    Shift byUuid(QString uuid) const;
    // The row of the first shift with this uuid, or -1.
    int indexOf(const QString &uuid) const;
    // The first general shift of the list, open or closed (after a load the
    // one with the highest number); a default Shift when there is none.
    Shift lastGeneral() const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Writes the shifts, then shows them: each replaces every row with its
    // uuid where it stands; a new one goes to the top (so new shifts of a
    // list end up in reverse order). When the write fails nothing changes
    // in memory, the failure is logged (op=save) and the future carries it.
    //
    // Inside a caller's transaction the rows show at once; a caller that
    // rolls the transaction back afterwards reloads the model (update()).
    VoidFuture insert(const QList<Shift> &shiftList);
    VoidFuture insert(const Shift &shift);
    // Deletes the shifts closed more than `dayOld` days ago, except the
    // latest general shift and each user's latest personal shift; open
    // shifts are never deleted.
    VoidFuture removeOldEntity(int dayOld) override;

private:
    ModelLifetime m_lifetime;
};
