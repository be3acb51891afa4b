#pragma once

#include "logroom.h"
#include "shared/asyncsqlquery.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class LogMigration;
class QThreadPool;

// Owns the log database logs.db (in the application-local data folder), in
// which log records wait for their upload.
//
// Everything the writer does to the file runs on its own thread, never on
// the caller's: start() returns at once and the file's upkeep (the trim, the
// compacting, the schema) follows there; records handed to write() are
// stored there too, through that thread's own log connection. Records
// written before the upkeep of the first start() has run are kept and stored
// once it has. The tables are created again whenever they are found missing.
// Nothing here reports an error, and nothing here waits for room: a record
// that cannot be stored (no room) is dropped.
//
// The log fits the disk it is on, as LogRoom decides. logs.db with its
// write-ahead log stays under the cap: the smaller of maxBytes() and a
// tenth of the data disk's size; the oldest records go to keep it there
// (and a file that cannot give the freed pages back in place is compacted).
// A trim writes the pages it deletes and moves to the write-ahead log
// while the file keeps its size until the log is checkpointed into it:
// between trims the files stay below the cap by what one step of a trim
// writes there (an eighth of the cap, 4 MB at most, and a little more), and
// a trim deletes and gives back its pages in such steps, checkpointing the
// log before a step that would not fit, so that the files stay under the
// cap through it too. A file found more than twice its cap (a smaller cap,
// a smaller disk) cannot be kept under it while it is trimmed: its oldest
// records go in commits of 16 MB, all counted in one record, and the file
// is then rewritten to what it keeps; a reset (clear()) waiting meanwhile
// goes first, between two commits, and the trim goes on after it. Each of
// those commits takes no more than half the room the disk has beyond the
// room kept free (and a step of a trim near the cap at least). When the
// writer goes (its destructor) such a trim stops where it is: a statement
// under way (a deletion, a checkpoint, the compacting) is interrupted and
// rolled back, leaving the file whole, and what is left of the trim goes
// on at the next start.
// Another connection's read transaction (a program that reads logs.db)
// keeps the write-ahead log from being checkpointed for as long as it
// lasts; the writer waits for it checkpointWaitMs at most, and goes on
// without: records go on into the log as far as the cap allows (past it
// they are dropped and counted), a trim waits for the next look at the
// room, and the trim of a file far over its cap makes no commit until the
// log is empty again, goes on from where it is then, and leaves the file
// to be rewritten only once it keeps no more than its cap. The destructor
// stores the records waiting for closeBoundMs at most (and the trims near
// the cap they need), counts the rest as dropped, and never waits for a
// reader.
// It writes nothing that would leave the disk less than 15 % free, and
// keeps what it has then, whatever filled the disk; only a disk with less
// than 2 % free, where the kitchen's own database could not write, makes it
// give records up, as many as that takes. Every record lost before its
// upload is counted: those deleted in a record stored in the same
// transaction as the deletion, those dropped in one stored once there is
// room, "[LOGS] op=store status=lost deleted=N dropped=M". It looks at the
// disk when it starts, before each batch it stores, whenever a write is
// refused for lack of room, and on a timer, so that a full disk is mended
// without a restart and without anything logged. Each record's text is
// bounded (Logger::recordLimit).
//
// The records waiting for the writer's thread are bounded too, by count
// and by the memory they hold (maxPendingRecords, maxPendingBytes): a
// record handed over past either bound is dropped at once, the caller
// never waiting, and counted with the others dropped. Beyond the bounds a
// small reserve is kept for the first records of causes
// (RepeatedLog::writingFirstRecord()), so that a fault's first record
// still waits its turn while a flood fills the queue.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    // The cap used when none (or one of 0 or less) is set: 64 MB.
    static constexpr qint64 defaultMaxBytes = 64 * 1024 * 1024;
    // The write-ahead log is cut back to this size whenever it is reset (and
    // to less under a smaller cap).
    static constexpr qint64 walLimitBytes = 4 * 1024 * 1024;
    // The share of the data disk the log may take at most, and the share it
    // leaves free, in percent.
    static constexpr int diskSharePercent = LogRoom::diskSharePercent;
    static constexpr int keepFreePercent = LogRoom::keepFreePercent;
    // The bound of clear(): the busy time-out of every connection.
    static constexpr int clearTimeoutMs = 10000;
    // How long the writer's checkpoint waits at most for another
    // connection's read transaction to leave the write-ahead log, and
    // after one it kept, how soon the writer tries again (meanwhile
    // without waiting).
    static constexpr int checkpointWaitMs = 100;
    static constexpr int checkpointRetryMs = 1000;
    // How long the destructor stores the records still waiting, at most.
    static constexpr int closeBoundMs = 2000;
    // How often the log looks at the disk when nothing else makes it.
    static constexpr int defaultRoomCheckMs = 60000;
    // The records that may wait for the writer's thread, a few seconds of
    // what it stores through a flood, and the memory they may hold (their
    // texts and what keeps them, as pendingBytes() counts it).
    static constexpr int maxPendingRecords = 100000;
    static constexpr qint64 maxPendingBytes = 32 * 1024 * 1024;
    // The room kept beyond those for the first records of causes: more
    // than the budget of outside input lets through at once.
    static constexpr int firstRecordReserve = 512;
    static constexpr qint64 firstRecordReserveBytes = 4 * 1024 * 1024;

    // The size of the data disk and the room free on it, in bytes.
    using DiskSpace = LogRoom::DiskSpace;
    // Measures the disk that holds a folder (unknown: total 0).
    using DiskMeasure = LogRoom::DiskMeasure;

    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override;

    static QString connectionName() { return QStringLiteral("logs_connection"); }
    // The path of logs.db.
    static QString databasePath();

    // True once the upkeep of the first start() has run: records are being
    // stored, and read() reads them.
    bool isStarted() const;
    // Records handed over and not stored yet.
    int pendingCount() const;
    // The memory the records waiting for the writer's thread hold, about.
    qint64 pendingBytes() const;

    // The cap of the database's records, in bytes; 0 or less sets the
    // default. Takes effect with the next records stored.
    void setMaxBytes(qint64 bytes);
    qint64 maxBytes() const;
    // Records dropped (no room, or past the bounds of those waiting) and
    // not yet counted in a stored record.
    qint64 droppedCount() const;

    // How the data disk is measured (QStorageInfo of the data folder unless
    // set).
    void setDiskMeasure(DiskMeasure measure);
    // The room timer's interval (defaultRoomCheckMs unless set).
    void setRoomCheckInterval(int ms);
    // The bytes logs.db and its write-ahead log may take now: the cap,
    // and no more than the room kept free on the disk leaves them.
    qint64 allowedBytes() const;

    // True on a thread while it stores log records (messages raised there
    // must not be stored again).
    static bool inStoreTask();

public Q_SLOTS:
    // Registers the file for the per-thread connections, starts the room
    // timer and hands the file's upkeep to the writer's thread: the trim to
    // what it may take, the compacting (once per writer, when the disk has
    // room for it) and the schema. Returns at once; the future finishes
    // when the upkeep has run (the one still waiting, when there is one).
    QFuture<void> start();
    // Stores one record; an empty text stores nothing. Never waits: past
    // the bounds of the records waiting, the record is dropped.
    void write(QString str, QString className, QString functionName, int lineNumber, int lvl);
    // At most limit unsent rows (all columns of `logs`).
    QFuture<SqlResult> read(int limit);
    QFuture<SqlResult> read();
    // Marks the rows with these ids as uploaded.
    QFuture<void> synced(QList<int> ids);
    // Undoes every migration, last first, in one transaction: drops the log
    // tables. Runs on the writer's thread, after what it is doing (a trim
    // of a file far over its cap gives way to it); returns at once, and the
    // future gives true once the drop has committed. The pages the tables
    // held become free without being written again (no copy of what is
    // dropped goes through the write-ahead log: the drop writes the free
    // list, some four bytes a page), and the trim after it gives them back
    // to the disk. It gives false when the database is not open, a step
    // fails, the disk has not the room that write takes beyond the
    // kitchen's reserve, or the drop has not committed within timeoutMs;
    // the timeout is counted on this object's thread, which never waits
    // for the writer's: at the bound the answer is false, and the drop
    // then commits nothing more, unless its commit was already being
    // written (the log is then empty once it ends).
    QFuture<bool> clear(int timeoutMs = clearTimeoutMs);
    // Deletes the records stamped before `cutOff` (Unix seconds), uploaded
    // or not, and counts none of them: the purge by age. Runs on the
    // writer's thread in commits of a trim's step (a file far over its cap:
    // of the far trim's), each after the write-ahead log is checkpointed
    // where the step would not fit beside the file under the cap, giving
    // the freed pages back in the same commit, and only while the disk has
    // room for the step beyond the room kept free; the records stored and a
    // reset go between the commits. While the log cannot be checkpointed
    // (another connection reads it) or the disk has no room, it waits and
    // goes on with the next look at the room. The future finishes when no
    // record before the cut-off is left (or the log's tables are gone, or
    // the writer goes). A purge asked while one waits joins it, with the
    // later cut-off.
    QFuture<void> purge(qint64 cutOff);
    // The purge of the program's log: that of the writer started last
    // (still there), from any thread; finished at once when there is none.
    static QFuture<void> purgeLog(qint64 cutOff);

private:
    // Hands a look at the room (and the next step of a purge that waits
    // for it) to the writer's thread, unless one waits there already.
    void lookAtTheRoom();

    struct State;
    std::shared_ptr<State> m_state;
    // The writer started last, for purgeLog().
    static QMutex s_currentMutex;
    static std::weak_ptr<State> s_current;
    // The writer's own thread.
    std::unique_ptr<QThreadPool> m_pool;
    QSqlDatabase m_db;
    QTimer m_roomTimer;
    // A look at the room soon after a reader kept the write-ahead log.
    QTimer m_heldTimer;
    QFuture<void> m_upkeep;
};
