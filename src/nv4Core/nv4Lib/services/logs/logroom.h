#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <limits>

// Where the log database stands on its disk, and what that allows it: the
// one place that decides how much the log may store and how many of its
// records it must give up.
//
// - The cap: the smaller of the configured maximum and a tenth of the disk.
//   The log deletes its oldest records only to stay under it.
// - The room kept free: below 15 % free the log stores nothing new, and
//   keeps what it has, whatever filled the disk.
// - The kitchen's reserve: only when the disk has less than 2 % free, so
//   little that the kitchen's own database could not write its next
//   transactions, does the log give up records for another's sake: as many
//   as it takes to bring the disk back to 2 % free.
struct LogRoom
{
    // The size of a disk and the room free on it, in bytes.
    struct DiskSpace
    {
        qint64 total = 0;
        qint64 free = 0;
    };
    // Measures the disk that holds a folder (unknown: total 0).
    using DiskMeasure = std::function<DiskSpace(const QString &folder)>;

    static constexpr int diskSharePercent = 10;
    static constexpr int keepFreePercent = 15;
    static constexpr int kitchenReservePercent = 2;

    // The room of the log database `path` under the cap `maxBytes`.
    // `databaseBytes` is what the database takes once its write-ahead log
    // is checkpointed (its page count times its page size; 0 when not
    // known): the file grows to it while the log is still there.
    static LogRoom measure(const QString &path, qint64 maxBytes, const DiskMeasure &disk, qint64 databaseBytes = 0);

    // What logs.db and its write-ahead log take, or will take at most
    // until the next write: the write-ahead log, and the larger of the file
    // and what a checkpoint makes of it.
    qint64 files = 0;
    qint64 wal = 0;
    // The most they may take.
    qint64 cap = 0;
    // The disk's free bytes beyond the room kept free, and short of the
    // kitchen's reserve (unknown disk: max and 0).
    qint64 spare = std::numeric_limits<qint64>::max();
    qint64 reserveShort = 0;
    // The disk's free bytes beyond the kitchen's reserve (unknown: max).
    qint64 beyondReserve = std::numeric_limits<qint64>::max();

    // The bytes the files may take now: the cap, and no more than the room
    // kept free leaves them.
    qint64 allowed() const;
    // Whether `wanted` more bytes may be stored now.
    bool fits(qint64 wanted) const { return files + wanted <= allowed(); }
    // Whether `wanted` more bytes would pass the cap.
    bool overCap(qint64 wanted) const { return files + wanted > cap; }
};
