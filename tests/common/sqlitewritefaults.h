#pragma once

// A full disk on demand, for the tests of what a terminal does when SQLite
// cannot write: a VFS laid over the default one (and made the default) that
// hands every call on, but answers writes to chosen database files with
// SQLITE_FULL, as a disk without space does. Reads, locks and the WAL index
// keep working, so a transaction begins and reads, and its COMMIT fails.
//
//   sqlitewritefaults::install();                  // once, before the first
//                                                  // connection is opened
//   sqlitewritefaults::failWrites("point.db");     // files whose path holds it
//   ...                                            // COMMIT: SQLITE_FULL
//   sqlitewritefaults::failWritesAfter("point.db", 3); // 3 writes go through
//   sqlitewritefaults::allowWrites();              // space again
//   sqlitewritefaults::countReads("point.db");     // counts reads and mapped
//   sqlitewritefaults::reads();                    // fetches (what the page
//                                                  // cache did not hold)
//   sqlitewritefaults::watchWriters("logs.db");    // notes the threads that
//   sqlitewritefaults::writers();                  // write or cut the files
//   sqlitewritefaults::countWrites("logs.db");     // counts writes and syncs
//   sqlitewritefaults::writes(); syncs();          // (commits, checkpoints)
//   sqlitewritefaults::slowNextSync("logs.db-wal", 3000); // the next sync of
//                                                  // such a file takes 3 s
//                                                  // (a disk held by others)
//
// Connections opened before install() keep the VFS they were opened with.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

#include <cstring>

namespace sqlitewritefaults {

namespace detail {

struct State
{
    QMutex lock;
    QByteArray pathPart; // empty: no file fails
    qint64 writesLeft = -1; // writes that still succeed; -1 none counted
    qint64 refused = 0;
    QByteArray readPathPart; // empty: no reads counted
    qint64 reads = 0;
    QByteArray writerPathPart; // empty: no writers noted
    QSet<QThread *> writers;
    QByteArray writesPathPart; // empty: no writes counted
    qint64 writes = 0;
    qint64 syncs = 0;
    QByteArray slowPathPart; // empty: no sync slowed
    int slowMs = 0;
    bool slowing = false; // a slowed sync is under way
};

inline State &state()
{
    static State s;
    return s;
}

inline sqlite3_vfs *&real()
{
    static sqlite3_vfs *vfs = nullptr;
    return vfs;
}

struct File
{
    sqlite3_file base; // must stay first
    QByteArray path;
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

// Whether a write to this file is refused now (and counts it).
inline bool refuse(File *file)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.writerPathPart.isEmpty() && file->path.contains(s.writerPathPart))
        s.writers.insert(QThread::currentThread());
    if (!s.writesPathPart.isEmpty() && file->path.contains(s.writesPathPart))
        ++s.writes;
    if (s.pathPart.isEmpty() || !file->path.contains(s.pathPart))
        return false;
    if (s.writesLeft > 0) {
        --s.writesLeft;
        return false;
    }
    ++s.refused;
    return true;
}

inline File *self(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

inline int xClose(sqlite3_file *f)
{
    File *file = self(f);
    const int rc = file->inner()->pMethods ? file->inner()->pMethods->xClose(file->inner()) : SQLITE_OK;
    file->path.~QByteArray();
    return rc;
}
// Counts a read (or a page fetched through memory mapping) of the file.
inline void countRead(File *file)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.readPathPart.isEmpty() && file->path.contains(s.readPathPart))
        ++s.reads;
}

inline int xRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    countRead(self(f));
    return self(f)->inner()->pMethods->xRead(self(f)->inner(), buf, amount, offset);
}
inline int xWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    if (refuse(self(f)))
        return SQLITE_FULL;
    return self(f)->inner()->pMethods->xWrite(self(f)->inner(), buf, amount, offset);
}
inline int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    {
        State &s = state();
        QMutexLocker locker(&s.lock);
        if (!s.writerPathPart.isEmpty() && self(f)->path.contains(s.writerPathPart))
            s.writers.insert(QThread::currentThread());
    }
    return self(f)->inner()->pMethods->xTruncate(self(f)->inner(), size);
}
inline int xSync(sqlite3_file *f, int flags)
{
    int slowMs = 0;
    {
        State &s = state();
        QMutexLocker locker(&s.lock);
        if (!s.writesPathPart.isEmpty() && self(f)->path.contains(s.writesPathPart))
            ++s.syncs;
        if (!s.slowPathPart.isEmpty() && self(f)->path.endsWith(s.slowPathPart)) {
            slowMs = s.slowMs;
            s.slowPathPart.clear();
            s.slowing = true;
        }
    }
    if (slowMs > 0)
        QThread::msleep(slowMs);
    const int rc = self(f)->inner()->pMethods->xSync(self(f)->inner(), flags);
    if (slowMs > 0) {
        State &s = state();
        QMutexLocker locker(&s.lock);
        s.slowing = false;
    }
    return rc;
}
inline int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return self(f)->inner()->pMethods->xFileSize(self(f)->inner(), size);
}
inline int xLock(sqlite3_file *f, int level)
{
    return self(f)->inner()->pMethods->xLock(self(f)->inner(), level);
}
inline int xUnlock(sqlite3_file *f, int level)
{
    return self(f)->inner()->pMethods->xUnlock(self(f)->inner(), level);
}
inline int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return self(f)->inner()->pMethods->xCheckReservedLock(self(f)->inner(), out);
}
inline int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return self(f)->inner()->pMethods->xFileControl(self(f)->inner(), op, arg);
}
inline int xSectorSize(sqlite3_file *f)
{
    return self(f)->inner()->pMethods->xSectorSize(self(f)->inner());
}
inline int xDeviceCharacteristics(sqlite3_file *f)
{
    return self(f)->inner()->pMethods->xDeviceCharacteristics(self(f)->inner());
}
inline int xShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return self(f)->inner()->pMethods->xShmMap(self(f)->inner(), page, size, extend, out);
}
inline int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return self(f)->inner()->pMethods->xShmLock(self(f)->inner(), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file *f)
{
    self(f)->inner()->pMethods->xShmBarrier(self(f)->inner());
}
inline int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return self(f)->inner()->pMethods->xShmUnmap(self(f)->inner(), deleteFlag);
}
inline int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    countRead(self(f));
    return self(f)->inner()->pMethods->xFetch(self(f)->inner(), offset, amount, out);
}
inline int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return self(f)->inner()->pMethods->xUnfetch(self(f)->inner(), offset, p);
}

// The methods of a wrapped file, as many as the real file has (its version).
inline const sqlite3_io_methods *methods(int version)
{
    static const sqlite3_io_methods all[3] = {
        {1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr},
        {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch},
    };
    return &all[qBound(1, version, 3) - 1];
}

inline int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = self(f);
    file->base.pMethods = nullptr;
    file->inner()->pMethods = nullptr;
    const int rc = real()->xOpen(real(), name, file->inner(), flags, outFlags);
    if (rc != SQLITE_OK || !file->inner()->pMethods) {
        // SQLite calls xClose only when pMethods is set; the real file
        // closes itself if it failed with its methods set.
        if (file->inner()->pMethods)
            file->inner()->pMethods->xClose(file->inner());
        return rc;
    }
    new (&file->path) QByteArray(name ? name : "");
    file->base.pMethods = methods(file->inner()->pMethods->iVersion);
    return rc;
}

// The rest of the VFS is the real one's.
inline int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return real()->xDelete(real(), name, syncDir);
}
inline int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return real()->xAccess(real(), name, flags, out);
}
inline int xFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return real()->xFullPathname(real(), name, size, out);
}
inline void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return real()->xDlOpen(real(), name);
}
inline void xDlError(sqlite3_vfs *, int size, char *out)
{
    real()->xDlError(real(), size, out);
}
inline void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return real()->xDlSym(real(), handle, symbol);
}
inline void xDlClose(sqlite3_vfs *, void *handle)
{
    real()->xDlClose(real(), handle);
}
inline int xRandomness(sqlite3_vfs *, int size, char *out)
{
    return real()->xRandomness(real(), size, out);
}
inline int xSleep(sqlite3_vfs *, int micro)
{
    return real()->xSleep(real(), micro);
}
inline int xCurrentTime(sqlite3_vfs *, double *out)
{
    return real()->xCurrentTime(real(), out);
}
inline int xGetLastError(sqlite3_vfs *, int size, char *out)
{
    return real()->xGetLastError ? real()->xGetLastError(real(), size, out) : 0;
}
inline int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return real()->xCurrentTimeInt64(real(), out);
}

} // namespace detail

// Lays the VFS over the default one and makes it the default (once).
inline void install()
{
    static sqlite3_vfs vfs = [] {
        sqlite3_initialize();
        detail::real() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v;
        std::memset(&v, 0, sizeof v);
        v.iVersion = 2;
        v.szOsFile = int(sizeof(detail::File)) + detail::real()->szOsFile;
        v.mxPathname = detail::real()->mxPathname;
        v.zName = "nv-write-faults";
        v.xOpen = detail::xOpen;
        v.xDelete = detail::xDelete;
        v.xAccess = detail::xAccess;
        v.xFullPathname = detail::xFullPathname;
        v.xDlOpen = detail::xDlOpen;
        v.xDlError = detail::xDlError;
        v.xDlSym = detail::xDlSym;
        v.xDlClose = detail::xDlClose;
        v.xRandomness = detail::xRandomness;
        v.xSleep = detail::xSleep;
        v.xCurrentTime = detail::xCurrentTime;
        v.xGetLastError = detail::xGetLastError;
        v.xCurrentTimeInt64 = detail::xCurrentTimeInt64;
        return v;
    }();
    static const bool registered = [] { return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK; }();
    Q_UNUSED(registered);
}

// Writes to every file whose path holds `pathPart` (the database, its WAL and
// journal alike) fail with SQLITE_FULL after `allowed` more have succeeded.
inline void failWritesAfter(const QByteArray &pathPart, qint64 allowed)
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.pathPart = pathPart;
    s.writesLeft = allowed;
}

inline void failWrites(const QByteArray &pathPart)
{
    failWritesAfter(pathPart, 0);
}

// Every write succeeds again, and no sync is slowed.
inline void allowWrites()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.pathPart.clear();
    s.writesLeft = -1;
    s.slowPathPart.clear();
}

// How many writes were refused since install().
inline qint64 refusedWrites()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.refused;
}

// Counts from now on the reads and memory-mapped fetches (what SQLite's page
// cache did not hold) from every file whose path holds `pathPart`.
inline void countReads(const QByteArray &pathPart)
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.readPathPart = pathPart;
    s.reads = 0;
}

// The reads counted since countReads().
inline qint64 reads()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.reads;
}

// Notes from now on the threads that write to or cut a file whose path
// holds `pathPart`.
inline void watchWriters(const QByteArray &pathPart)
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.writerPathPart = pathPart;
    s.writers.clear();
}

// Counts from now on the writes to and the syncs of every file whose path
// holds `pathPart` (a commit syncs the write-ahead log, a checkpoint the log
// and the database).
inline void countWrites(const QByteArray &pathPart)
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.writesPathPart = pathPart;
    s.writes = 0;
    s.syncs = 0;
}

// The writes and syncs counted since countWrites().
inline qint64 writes()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.writes;
}

inline qint64 syncs()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.syncs;
}

// The next sync of a file whose path ends with `pathEnd` takes `ms` longer,
// as on a disk that others keep busy.
inline void slowNextSync(const QByteArray &pathEnd, int ms)
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    s.slowPathPart = pathEnd;
    s.slowMs = ms;
}

// Whether the slowed sync is under way now.
inline bool slowSyncUnderWay()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.slowing;
}

// The threads noted since watchWriters().
inline QSet<QThread *> writers()
{
    detail::State &s = detail::state();
    QMutexLocker locker(&s.lock);
    return s.writers;
}

} // namespace sqlitewritefaults
