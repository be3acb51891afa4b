/*
 * Keeps the shift list for views and lookups, and writes shifts to the database. A write goes
 * through EntityRepo first and reaches the rows in memory only after it succeeds, where
 * applyShift() merges each shift by uuid. Lookups take the first match, so row order decides what
 * lastGeneral() returns.
 */
#include "models/shiftmodel.h"

#include "repos/entityrepo.h"

namespace {

// Puts one shift into the rows: over every row with its uuid, or at the top.
void applyShift(QList<Shift> &list, const Shift &shift)
{
    // The loop does not stop at a match, so duplicate rows of one uuid all get the new values.
    bool matched = false;
    for (Shift &row : list) {
        if (row.uuid == shift.uuid) {
            row = shift;
            matched = true;
        }
    }
    // The new shift goes on top whatever its number; number order returns with the next update().
    if (!matched)
        list.prepend(shift);
}

} // namespace

ShiftModel::ShiftModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant ShiftModel::data(const QModelIndex &index, int role) const
{
    const QList<Shift> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Shift &s = list.at(index.row());
    switch (role) {
    case IdRole: return s.id;
    case UuidRole: return s.uuid;
    case ParentUuidRole: return s.parent_uuid;
    case TypeRole: return s.type;
    case NumberRole: return s.number;
    case UserIdRole: return s.user_id;
    case CreatedByRole: return s.created_by;
    case CreatedAtRole: return s.created_at;
    case UpdatedAtRole: return s.updated_at;
    case ClosedAtRole: return s.closed_at;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ShiftModel::roleNames() const
{
    // Number 262 has no name here because UserIdRole jumps to Qt::UserRole + 7, which is 263.
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {ParentUuidRole, "parentUuidRole"},
        {TypeRole, "typeRole"},
        {NumberRole, "numberRole"},
        {UserIdRole, "userIdRole"},
        {CreatedByRole, "createdByRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {ClosedAtRole, "closedAtRole"},
    };
}

Shift ShiftModel::byUuid(QString uuid) const
{
    return firstWhere([&uuid](const Shift &s) { return s.uuid == uuid; });
}

int ShiftModel::indexOf(const QString &uuid) const
{
    return indexWhere([&uuid](const Shift &s) { return s.uuid == uuid; });
}

Shift ShiftModel::lastGeneral() const
{
    // Only position counts: a general shift just inserted as new is found first, even if its
    // number is lower than another's.
    return firstWhere([](const Shift &s) { return s.type == Shift::GENERAL_TYPE; });
}

VoidFuture ShiftModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT s.* FROM shift s ORDER BY s.number DESC;"));
}

VoidFuture ShiftModel::insert(const QList<Shift> &shiftList)
{
    // The list is captured by value because the write may finish after the caller's list is gone.
    const auto show = m_lifetime.guard([this, shiftList]() {
        modifyRows([shiftList](EntityRows<Shift> &rows) {
            for (const Shift &shift : shiftList)
                applyShift(rows.list, shift);
        });
    });
    const FailureLog log = failureLog(QStringLiteral("save"));
    return chain(EntityRepo::insert(shiftList))
        .then([show]() { show(); })
        .onFailed([log](const AppException &e) {
            // Raising again after logging keeps the returned future failed; otherwise the caller
            // would take the shifts as stored.
            log(e);
            e.raise();
        });
}

VoidFuture ShiftModel::insert(const Shift &shift)
{
    return insert(QList<Shift>{shift});
}

VoidFuture ShiftModel::removeOldEntity(int dayOld)
{
    // With dayOld 30 the bound modifier is "-30 day", so the limit is the current time less 30
    // days. A NULL closed_at makes the comparison NULL and the row stays. The innermost query is
    // tied to the user of the row being tested: of a user's personal shifts 4 and 9, 9 is kept and
    // 4 goes once old enough.
    return purge(QStringLiteral(
                     " DELETE  FROM shift  WHERE  closed_at < strftime( '%s', 'now', ? )  AND uuid NOT IN ("
                     "    SELECT uuid    FROM shift    WHERE (type = 'general' AND number = (SELECT MAX(number) FROM"
                     "    shift WHERE type = 'general'))   OR (type = 'personal'    AND number = (SELECT MAX(number)"
                     " FROM shift AS s2 WHERE    s2.type = 'personal' AND s2.user_id = shift.user_id))  );"),
                 {QStringLiteral("-%1 day").arg(dayOld)});
}
