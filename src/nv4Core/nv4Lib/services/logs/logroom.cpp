/*
 * Turns the file sizes and one disk measurement into the byte limits that allowed(), fits() and
 * overCap() then compare.
 */
#include "logroom.h"

#include <QFileInfo>

LogRoom LogRoom::measure(const QString &path, qint64 maxBytes, const DiskMeasure &disk, qint64 databaseBytes)
{
    const DiskSpace space = disk ? disk(QFileInfo(path).absolutePath()) : DiskSpace{};
    LogRoom room;
    room.wal = QFileInfo(path + QStringLiteral("-wal")).size();
    room.files = qMax(QFileInfo(path).size(), databaseBytes) + room.wal;
    room.cap = maxBytes;
    if (space.total > 0) {
        // With total 1000 and free 120, the cap is at most 100, spare is -30, beyondReserve 100
        // and reserveShort 0.
        room.cap = qMin(room.cap, space.total * diskSharePercent / 100);
        room.spare = space.free - space.total * keepFreePercent / 100;
        room.beyondReserve = space.free - space.total * kitchenReservePercent / 100;
        room.reserveShort = qMax<qint64>(0, -room.beyondReserve);
    }
    return room;
}

qint64 LogRoom::allowed() const
{
    // What the files take now counts as room they may keep.
    if (spare >= cap)
        return cap;
    // A negative spare pulls the result below the current size: cap 100, files 40 and spare -30
    // give 10. The early return also keeps this sum from overflowing when spare is the unknown
    // disk's maximum.
    return qMax<qint64>(0, qMin(cap, files + spare));
}
