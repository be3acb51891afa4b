#include "logwriter.h"

#include "logmigration.h"
#include "logroom.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/handoff.h"
#include "shared/statementcache.h"
#include "shared/threadstorage.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Records stored per transaction; a longer queue is drained by further tasks,
// so one flood does not hold a pool thread for long.
constexpr int storeBatchSize = 500;
// Ids per UPDATE statement, well below SQLite's bound-variable limit.
constexpr int syncedChunkSize = 500;

thread_local bool t_inStoreTask = false;

struct Record
{
    qint64 timestamp;
    int level;
    QString message;
    QString file;
    QString function;
    int line;
};

QString nonNull(const QString &s)
{
    // A null text binds as NULL; the columns want text.
    return s.isNull() ? QStringLiteral("") : s;
}

bool execSql(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql);
}

// The settings of every log connection: WAL as everywhere, and a
// write-ahead log cut back to a bounded size whenever it is reset.
void applyLogPragmas(QSqlDatabase &db)
{
    ThreadStorage::applyPragmas(db);
    execSql(db, QStringLiteral("PRAGMA journal_size_limit=%1").arg(LogWriter::walLimitBytes));
}

// The calling thread's log connection, bound to the file start() registered.
QSqlDatabase logConnection()
{
    ThreadStorage *storage = ThreadStorage::instance();
    if (!storage)
        return QSqlDatabase();
    QSqlDatabase db = storage->logDatabase();
    const QString wanted = storage->logDatabaseName();
    if (db.databaseName() != wanted || !db.isOpen()) {
        db.close();
        db.setDatabaseName(wanted);
        ThreadStorage::prepareConnection(db);
        if (db.open())
            applyLogPragmas(db);
    }
    return db;
}

qint64 scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : 0;
}

// The bytes the database's pages in use take (free pages not counted).
qint64 usedBytes(const QSqlDatabase &db)
{
    const qint64 pages = scalar(db, QStringLiteral("PRAGMA page_count"));
    const qint64 free = scalar(db, QStringLiteral("PRAGMA freelist_count"));
    return (pages - free) * scalar(db, QStringLiteral("PRAGMA page_size"));
}

// What one step of a trim deletes and gives back, in one commit: an eighth
// of the cap, no more than the write-ahead log is cut back to, and not so
// little that a small cap is trimmed a page at a time.
qint64 trimStep(qint64 cap)
{
    return qMax<qint64>(32 * 1024, qMin(cap / 8, LogWriter::walLimitBytes));
}

// What a step writes to the write-ahead log at most, beside a file that
// keeps its size until the log is checkpointed: its pages, those around
// them, and what a commit writes beyond its estimate. Between trims
// logs.db and its log stay this far below the cap, so that a trim fits
// under it too.
qint64 trimReserve(qint64 cap)
{
    const qint64 step = trimStep(cap);
    return step + step / 8 + 16 * 1024;
}

// A file more than twice its cap, left so by an earlier run, a smaller cap
// or a smaller disk: it cannot be kept under the cap while it is trimmed,
// and is cut in far larger steps than one near its cap.
bool farOverCap(const LogRoom &room)
{
    return room.files > 2 * room.cap;
}

// What one commit of the trim of a file far over its cap deletes: the
// pages it frees go through the write-ahead log (cleared, where SQLite
// clears deleted content), so it takes that much beside the file.
constexpr qint64 farStepBytes = 16 * 1024 * 1024;

// Whether the records (free pages not counted) still take more than twice
// the cap: a file whose trim far over its cap has not ended.
bool recordsFarOver(const QSqlDatabase &db, qint64 cap)
{
    return usedBytes(db) > 2 * cap;
}

bool isFull(const QSqlError &error)
{
    // SQLITE_FULL, and the extended codes built on it.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xFF) == 13;
}
} // namespace

struct LogWriter::State
{
    mutable QMutex mutex;
    QList<Record> pending;
    // What the records of `pending` hold (heldBytes).
    qint64 pendingBytes = 0;
    // The upkeep of the first start() has run: records are stored.
    bool started = false;
    bool storing = false;
    // An upkeep or a look at the room waits on the writer's thread.
    bool upkeepQueued = false;
    bool roomQueued = false;
    qint64 maxBytes = LogWriter::defaultMaxBytes;
    // Records dropped and not yet counted in a stored record.
    qint64 dropped = 0;
    QString path;
    LogWriter::DiskMeasure measure;
    // The writer's own thread (its pool outlives every task: the writer
    // waits for them).
    QThreadPool *pool = nullptr;
    // The connection that compacts the file or cuts a file far over its
    // cap now, interrupted when the writer goes.
    sqlite3 *interruptible = nullptr;
    // Compacted once per writer, when the disk had room for it.
    bool compacted = false;
    // The writer goes: a trim far over the cap stops where it is, and past
    // closeBy (a steady clock's milliseconds) nothing more is stored.
    std::atomic<bool> closing{false};
    std::atomic<qint64> closeBy{std::numeric_limits<qint64>::max()};
    // The last checkpoint found the write-ahead log kept by another
    // connection (a reader's open transaction), and until when the next
    // ones do not wait for it (the writer's thread only).
    bool walHeld = false;
    QDeadlineTimer heldRetry;
    // Asks for a look at the room (roomTask) a little later, from the
    // writer's thread: set once, before the first task; and whether one
    // was asked and has not come yet.
    std::function<void()> lookSoon;
    std::atomic<bool> lookAsked{false};
    // The purge by age asked and not done (cut-off 0: none), whether its
    // next step waits for the writer's thread, and its answer.
    qint64 purgeCutOff = 0;
    bool purgeQueued = false;
    std::shared_ptr<QPromise<void>> purgeDone;
    // The resets (clear()) handed to the writer's thread and not begun: a
    // trim of a file far over its cap gives way to them between its steps.
    std::atomic<int> clearsWaiting{0};
    // The last reclaim() stopped for a waiting reset (the writer's thread
    // only).
    bool yielded = false;
    std::vector<std::unique_ptr<LogMigration>> migrations;

    enum class Outcome { Stored, NoRoom, Failed };
    // Where the cut of a file far over its cap ended: at its target, held
    // by a reader of the write-ahead log (it goes on at the next look), or
    // stopped otherwise (the writer goes, a reset waits, no page freed).
    enum class Cut { Reached, Held, Stopped };
    // What a step of the purge by age left: more to delete, nothing, or a
    // wait for the room (the log checkpointed, the disk's room).
    enum class PurgeStep { More, Done, Waits };

    // Caller holds the mutex.
    void scheduleStore(const std::shared_ptr<State> &self);
    // Hands the purge's next step to the writer's thread, when one is due
    // and none waits there. Caller holds the mutex.
    void schedulePurge(const std::shared_ptr<State> &self);
    static QFuture<void> askPurge(const std::shared_ptr<State> &self, qint64 cutOff);
    static void purgeTask(const std::shared_ptr<State> &self);
    // One commit of the purge: deletes the oldest records stamped before
    // the cut-off whose pages take about a step, and gives the pages freed
    // back in it.
    PurgeStep purgeStep(const QSqlDatabase &db, qint64 cutOff);
    // Marks `db` as the connection the writer's going interrupts, for the
    // scope's life; false when the writer goes already.
    class InterruptScope;
    // Past the bound of the writer's going.
    bool outOfTime() const;
    // Puts the write-ahead log's pages into the file and cuts the log to
    // nothing. True when all of it went. Another connection's read
    // transaction keeps the log: the checkpoint then waits for it
    // LogWriter::checkpointWaitMs at most, and not at all for a while
    // after one it kept, or once the writer goes.
    bool checkpoint(const QSqlDatabase &db);
    static void storeTask(const std::shared_ptr<State> &self);
    static void upkeepTask(const std::shared_ptr<State> &self, bool compact);
    static void roomTask(const std::shared_ptr<State> &self);
    // Goes on with a trim that gave way to a reset, on the writer's thread
    // after it: with `compact`, as the upkeep would have.
    static void resumeTrim(const std::shared_ptr<State> &self, bool compact);
    // Brings the file under its cap and, with `compact`, compacts it once
    // per writer when the disk has room for it. False when it gave way to
    // a waiting reset (the rest is for resumeTrim()).
    bool trim(const QSqlDatabase &db, bool compact);
    // Stores the batch (empty: only the count of those dropped before, if
    // any), when the disk has room for it; else counts it as dropped. False
    // when the trim made for it gave way to a waiting reset: the batch is
    // neither stored nor counted, and waits for after the reset.
    bool store(const QSqlDatabase &db, const QList<Record> &batch);
    // True when a reset waits for the writer's thread; notes that the trim
    // now gives way to it.
    bool givesWay();
    // The room now; with the writer's open connection, `files` counts what
    // the file grows to when its log is checkpointed.
    LogRoom room(const QSqlDatabase &db = QSqlDatabase()) const;
    // Gives room back until logs.db and its log are under their cap with a
    // batch of `wanted` bytes more and the trim's reserve, and the disk has
    // the kitchen's reserve free again (as far as the log's records can give
    // it). With `mayCompact`, a file that cannot give its free pages back in
    // place is compacted.
    // A file far over its cap is cut in steps of farStepBytes, giving way
    // to a waiting reset between them (`yielded` tells).
    LogRoom reclaim(const QSqlDatabase &db, qint64 wanted, bool mayCompact);
    // Gives back what costs no record: the write-ahead log's pages go into
    // the file and the log is cut to nothing, the free pages go back to the
    // disk. Moving a page writes it to the log while the file keeps its
    // size until the next checkpoint, so they go `stepBytes` at a time,
    // each step checkpointed; and none while another connection keeps the
    // log.
    void giveBackFreePages(const QSqlDatabase &db, qint64 stepBytes);
    // Deletes the oldest records of a file far over its cap until the rest
    // take about `target` bytes, in commits of about `step` bytes each, the
    // first storing the record that counts those lost and the others
    // adding theirs to it; each after the write-ahead log is checkpointed
    // (none while another connection keeps it), giving way to a waiting
    // reset between them. The pages are given back after. A commit goes in
    // only after the log is checkpointed: while another connection keeps
    // it, the cut is held and goes on from where it is at the next look.
    Cut cutFarOver(const QSqlDatabase &db, qint64 target, qint64 step);
    // Deletes the oldest records until the rest take `target` bytes: in
    // commits of `step` bytes each that give the freed pages back too, the
    // write-ahead log checkpointed before one that would not fit beside the
    // file under the cap (none while another connection keeps it), in a
    // file that can give them back; in one commit in a file that cannot.
    // Past the bound of the writer's going, no more. True when records
    // went.
    bool deleteOldest(const QSqlDatabase &db, qint64 target, qint64 step);
    // Deletes the oldest records until the rest take `target` bytes, and
    // stores in the same transaction the record that counts the unsent ones
    // among them (with those dropped before); with `givePages`, gives up
    // to that many freed pages back in it too. True when records went.
    bool deleteOldestCommit(const QSqlDatabase &db, qint64 target, qint64 givePages = 0);
    // The record in which the commits of one trim count what they lost.
    struct TrimCount
    {
        qint64 id = 0;
        qint64 deleted = 0;
        qint64 dropped = 0;
    };
    // Ends the caller's transaction, in which records went: stores the
    // record that counts the unsent ones among them (with those dropped
    // before), gives up to `givePages` freed pages back, and commits; rolls
    // back when a step fails. True when committed. With `trimCount`, the
    // record an earlier commit of the same trim stored counts these too.
    bool commitDeletion(const QSqlDatabase &db, qint64 unsent, qint64 carried, qint64 givePages,
                        TrimCount *trimCount = nullptr);
    // Rewrites the file to what its records take, building the copy in
    // memory or in a temporary file. True when done.
    bool compact(const QSqlDatabase &db, bool copyInMemory);
    // Brings a file whose free pages keep it over its cap under it.
    void compactToCap(const QSqlDatabase &db, const LogRoom &room);
    Outcome insert(const QSqlDatabase &db, const QList<Record> &batch) const;
    void applyMigrations(const QSqlDatabase &db) const;
    void ensureSchema(const QSqlDatabase &db) const;
};

namespace {
// Marks the writer's thread for the length of a task.
struct StoreScope
{
    StoreScope() { t_inStoreTask = true; }
    ~StoreScope() { t_inStoreTask = false; }
};

LogWriter::DiskSpace measureDisk(const QString &folder)
{
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return {};
    return {storage.bytesTotal(), storage.bytesAvailable()};
}

// The bytes a batch adds to the file at most, about (its texts in UTF-8,
// at most two bytes a character but for the rare pairs, and each row's
// other columns and cell).
qint64 estimatedBytes(const Record &r)
{
    return 2 * (r.message.size() + r.file.size() + r.function.size()) + 64;
}

// The memory a record waiting for the writer holds, about: the record in
// the queue (with the room the queue keeps ahead), and each text's block.
qint64 heldBytes(const Record &r)
{
    constexpr qint64 textBlock = 32;
    return 2 * qint64(sizeof(Record)) + 3 * textBlock + 2 * (r.message.size() + r.file.size() + r.function.size());
}

qint64 estimatedBytes(const QList<Record> &batch)
{
    qint64 bytes = 0;
    for (const Record &r : batch)
        bytes += estimatedBytes(r);
    return bytes;
}

// The record that counts the records lost before their upload: those
// deleted from the file, and those dropped before they were stored.
QString lossFile()
{
    return QStringLiteral("logwriter.cpp");
}

QString lossPattern()
{
    return QStringLiteral("[LOGS] op=store status=lost %");
}

Record lossRecord(qint64 deleted, qint64 dropped, qint64 timestamp)
{
    return Record{timestamp,
                  2,
                  QStringLiteral("[LOGS] op=store status=lost deleted=%1 dropped=%2").arg(deleted).arg(dropped),
                  lossFile(),
                  QStringLiteral("store"),
                  __LINE__};
}

struct Losses
{
    qint64 deleted = 0;
    qint64 dropped = 0;
};

// What stored loss records count, their texts one after another.
Losses countedIn(const QString &messages)
{
    static const QRegularExpression numbers(QStringLiteral("deleted=(\\d+) dropped=(\\d+)"));
    Losses losses;
    QRegularExpressionMatchIterator it = numbers.globalMatch(messages);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        losses.deleted += m.captured(1).toLongLong();
        losses.dropped += m.captured(2).toLongLong();
    }
    return losses;
}

// Inserts the records inside the caller's transaction; the error of the
// first that fails, if one does.
std::optional<QSqlError> insertRows(const QSqlDatabase &db, const QList<Record> &batch)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line,function, "
                                  "is_sync) VALUES (?, ?, ?, ?, ?, ?, 0)")))
        return q.lastError();
    for (const Record &r : batch) {
        q.addBindValue(r.timestamp);
        q.addBindValue(r.level);
        q.addBindValue(r.message);
        q.addBindValue(r.file);
        q.addBindValue(r.line);
        q.addBindValue(r.function);
        if (!q.exec())
            return q.lastError();
    }
    return std::nullopt;
}
} // namespace

void LogWriter::State::scheduleStore(const std::shared_ptr<State> &self)
{
    if (storing || !started || pending.isEmpty())
        return;
    storing = true;
    // Started through poolRun (not a bare QThreadPool::start) so that the
    // ThreadSanitizer build knows the hand-over of `self` to the thread.
    (void)poolRun(pool, [self] { storeTask(self); });
}

LogRoom LogWriter::State::room(const QSqlDatabase &db) const
{
    const qint64 database = db.isOpen() ? scalar(db, QStringLiteral("PRAGMA page_count"))
                                              * scalar(db, QStringLiteral("PRAGMA page_size"))
                                        : 0;
    DiskMeasure measureNow;
    qint64 cap = 0;
    QString file;
    {
        QMutexLocker lock(&mutex);
        measureNow = measure;
        cap = maxBytes;
        file = path;
    }
    return LogRoom::measure(file, cap, measureNow, database);
}

bool LogWriter::State::deleteOldest(const QSqlDatabase &db, qint64 target, qint64 step)
{
    if (!db.isOpen())
        return false;
    // Deleted pages are written to the write-ahead log beside a file that
    // keeps its size until the next checkpoint: in steps, the files grow by
    // one step's pages at most. Giving the freed pages back in the same
    // commit moves the file's last pages into them, written once where the
    // deletion wrote anyway. A file that cannot give its pages back
    // (compacted next) loses its records at once.
    if (scalar(db, QStringLiteral("PRAGMA auto_vacuum")) == 0)
        return deleteOldestCommit(db, target);
    const qint64 stepPages = step / qMax<qint64>(1, scalar(db, QStringLiteral("PRAGMA page_size"))) + 1;
    bool deleted = false;
    qint64 used = usedBytes(db);
    while (used > target && !outOfTime()) {
        // The log is checkpointed (the file shrinks) before a step whose
        // pages would not fit beside the file under the cap.
        const LogRoom now = room(db);
        if (now.wal > 0 && now.files + trimReserve(now.cap) > now.cap && !checkpoint(db))
            break;
        if (!deleteOldestCommit(db, qMax(target, used - step), 2 * stepPages))
            break;
        deleted = true;
        const qint64 left = usedBytes(db);
        if (left >= used)
            break;
        used = left;
    }
    return deleted;
}

namespace {
// The page bytes a byte of the records' texts (and their other columns)
// takes, until a deletion has told.
constexpr double initialPagesPerText = 1.25;

// Within the caller's transaction: deletes the oldest records whose texts
// take about `wanted` bytes of pages at `pagesPerText` page bytes a text
// byte, and adds the unsent ones among them to `unsent` and what the loss
// records among them counted to `unsent` and `carried` (a count deleted
// goes on in the next); `texts` gets what their texts took. False when a
// statement failed or no record was there.
bool deleteOldestBytes(const QSqlDatabase &db, double wanted, double pagesPerText, qint64 &texts, qint64 &unsent,
                       qint64 &carried)
{
    qint64 last = 0;
    texts = 0;
    {
        // Read as far as the deletion goes.
        QSqlQuery walk(db);
        walk.setForwardOnly(true);
        walk.prepare(QStringLiteral("SELECT id, is_sync, file = ? AND message LIKE ?, "
                                    "CASE WHEN file = ? AND message LIKE ? THEN message END, "
                                    "length(CAST(message AS BLOB)) + length(CAST(file AS BLOB)) "
                                    "+ length(CAST(function AS BLOB)) + 32 FROM logs ORDER BY id"));
        walk.addBindValue(lossFile());
        walk.addBindValue(lossPattern());
        walk.addBindValue(lossFile());
        walk.addBindValue(lossPattern());
        if (!walk.exec())
            return false;
        while ((last == 0 || double(texts) * pagesPerText < wanted) && walk.next()) {
            last = walk.value(0).toLongLong();
            texts += walk.value(4).toLongLong();
            if (walk.value(1).toInt() != 0)
                continue;
            if (walk.value(2).toInt() != 0) {
                const Losses counted = countedIn(walk.value(3).toString());
                unsent += counted.deleted;
                carried += counted.dropped;
            } else {
                ++unsent;
            }
        }
    }
    if (last == 0)
        return false;
    QSqlQuery cut(db);
    cut.prepare(QStringLiteral("DELETE FROM logs WHERE id <= ?"));
    cut.addBindValue(last);
    return cut.exec();
}

// Within the caller's transaction: gives up to `pages` free pages back to
// the disk (in a file that can). Through SQLite's own call, as in
// giveBackFreePages; pages it cannot give back stay free for the next
// records.
void giveBackInCommit(const QSqlDatabase &db, qint64 pages)
{
    sqlite3 *handle = StatementCache::connectionHandle(db);
    if (pages <= 0 || !handle)
        return;
    pages = qMin(pages, scalar(db, QStringLiteral("PRAGMA freelist_count")));
    if (pages > 0)
        sqlite3_exec(handle, ("PRAGMA incremental_vacuum(" + QByteArray::number(pages) + ')').constData(), nullptr,
                     nullptr, nullptr);
}
} // namespace

bool LogWriter::State::deleteOldestCommit(const QSqlDatabase &db, qint64 target, qint64 givePages)
{
    if (!db.isOpen() || usedBytes(db) <= target || !execSql(db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    qint64 used = usedBytes(db);
    qint64 unsent = 0;
    qint64 carried = 0;
    bool deleted = false;
    double pagesPerText = initialPagesPerText;
    // The oldest records whose texts take what the pages exceed the target
    // by, and at least one; again, at the size the pages freed told, while
    // the pages still exceed it.
    for (int round = 0; round < 8 && used > target; ++round) {
        qint64 texts = 0;
        if (!deleteOldestBytes(db, double(used - target), pagesPerText, texts, unsent, carried)) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return false;
        }
        deleted = true;
        const qint64 left = usedBytes(db);
        if (left < used)
            pagesPerText = double(used - left) / double(qMax<qint64>(1, texts));
        used = left;
    }
    if (!deleted) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    return commitDeletion(db, unsent, carried, givePages);
}

bool LogWriter::State::commitDeletion(const QSqlDatabase &db, qint64 unsent, qint64 carried, qint64 givePages,
                                       TrimCount *trimCount)
{
    qint64 dropped = 0;
    {
        QMutexLocker lock(&mutex);
        dropped = this->dropped;
    }
    const qint64 deletedAll = unsent + (trimCount ? trimCount->deleted : 0);
    const qint64 droppedAll = carried + dropped + (trimCount ? trimCount->dropped : 0);
    qint64 countId = trimCount ? trimCount->id : 0;
    bool failed = false;
    if (deletedAll > 0 || droppedAll > 0) {
        const Record count = lossRecord(deletedAll, droppedAll, QDateTime::currentSecsSinceEpoch());
        if (countId > 0) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE logs SET message = ?, timestamp = ? WHERE id = ? AND is_sync = 0"));
            q.addBindValue(count.message);
            q.addBindValue(count.timestamp);
            q.addBindValue(countId);
            failed = !q.exec() || q.numRowsAffected() != 1;
        } else {
            failed = insertRows(db, {count}).has_value();
            countId = failed ? 0 : scalar(db, QStringLiteral("SELECT last_insert_rowid()"));
        }
    }
    if (!failed)
        giveBackInCommit(db, givePages);
    if (failed || !execSql(db, QStringLiteral("COMMIT"))) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    if (trimCount)
        *trimCount = TrimCount{countId, deletedAll, droppedAll};
    QMutexLocker lock(&mutex);
    this->dropped -= dropped;
    return true;
}

class LogWriter::State::InterruptScope
{
public:
    InterruptScope(State &state, const QSqlDatabase &db)
        : m_state(state)
    {
        sqlite3 *handle = StatementCache::connectionHandle(db);
        QMutexLocker lock(&m_state.mutex);
        m_open = handle && !m_state.closing.load();
        if (m_open)
            m_state.interruptible = handle;
    }
    ~InterruptScope()
    {
        QMutexLocker lock(&m_state.mutex);
        m_state.interruptible = nullptr;
    }
    bool isOpen() const { return m_open; }

private:
    State &m_state;
    bool m_open = false;
};

bool LogWriter::State::outOfTime() const
{
    return closing.load() && QDeadlineTimer::current().deadline() >= closeBy.load();
}

bool LogWriter::State::checkpoint(const QSqlDatabase &db)
{
    sqlite3 *handle = StatementCache::connectionHandle(db);
    if (!handle)
        return false;
    // A reader that keeps the log keeps it for as long as it likes: the
    // writer's thread, which has records to store, gives it a short while,
    // and goes on without the checkpoint (a step of a trim waits for the
    // next look; the records go on into the log as far as the cap allows).
    const bool recentlyHeld = walHeld && !heldRetry.hasExpired();
    ThreadStorage::setLockWait(handle, recentlyHeld || closing.load() ? 0 : LogWriter::checkpointWaitMs);
    const int result = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    ThreadStorage::setLockWait(handle, ThreadStorage::busyTimeoutMs);
    if (result == SQLITE_OK) {
        walHeld = false;
    } else if (result == SQLITE_BUSY) {
        if (!recentlyHeld) {
            walHeld = true;
            heldRetry.setRemainingTime(LogWriter::checkpointRetryMs);
        }
        // Tried again soon, whether records come or not, until the reader
        // has gone.
        if (lookSoon && !closing.load() && !lookAsked.exchange(true))
            lookSoon();
    }
    return result == SQLITE_OK;
}

LogWriter::State::Cut LogWriter::State::cutFarOver(const QSqlDatabase &db, qint64 target, qint64 step)
{
    // Each commit takes the oldest records whose texts take about the
    // pages it is to free (at as many page bytes a text byte as the last
    // commit freed), and counts them in the one record of the trim; what
    // is left above the target once a commit frees no page goes in the
    // steps of a trim near the cap. The writer's going interrupts it: a
    // commit rolled back, or a checkpoint left for later, leaves the file
    // whole. Each commit's pages go into the log only once it is empty:
    // while a reader keeps it, the cut waits, and the log never holds
    // more than one commit of it.
    const InterruptScope interruptible(*this, db);
    if (!interruptible.isOpen())
        return Cut::Stopped;
    qint64 used = usedBytes(db);
    double pagesPerText = initialPagesPerText;
    TrimCount count;
    while (used > target) {
        if (closing.load() || givesWay())
            return Cut::Stopped;
        if (!checkpoint(db))
            return Cut::Held;
        // The pages a commit frees go through the write-ahead log: no more
        // than half of what the disk has beyond the room kept free.
        const LogRoom now = room(db);
        const qint64 bytes = qMin(step, qMax(trimStep(now.cap), now.spare / 2));
        if (!execSql(db, QStringLiteral("BEGIN IMMEDIATE")))
            return Cut::Stopped;
        qint64 texts = 0;
        qint64 unsent = 0;
        qint64 carried = 0;
        if (!deleteOldestBytes(db, double(qMin(bytes, used - target)), pagesPerText, texts, unsent, carried)) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return Cut::Stopped;
        }
        if (!commitDeletion(db, unsent, carried, 0, &count))
            return Cut::Stopped;
        const qint64 left = usedBytes(db);
        if (left >= used)
            return Cut::Stopped;
        pagesPerText = double(used - left) / double(qMax<qint64>(1, texts));
        used = left;
    }
    return Cut::Reached;
}

void LogWriter::State::giveBackFreePages(const QSqlDatabase &db, qint64 stepBytes)
{
    sqlite3 *handle = StatementCache::connectionHandle(db);
    if (!handle || !checkpoint(db))
        return;
    const qint64 pageSize = qMax<qint64>(1, scalar(db, QStringLiteral("PRAGMA page_size")));
    const QByteArray vacuum = QByteArrayLiteral("PRAGMA incremental_vacuum(")
                              + QByteArray::number(qMax<qint64>(1, stepBytes / pageSize)) + ')';
    qint64 free = scalar(db, QStringLiteral("PRAGMA freelist_count"));
    // When the writer goes, the pages left free are given back at the next
    // start.
    while (free > 0 && !closing.load()) {
        // It frees one page per step, and a step that returns no columns
        // ends a Qt query: the whole statement runs through SQLite's own
        // call.
        if (sqlite3_exec(handle, vacuum.constData(), nullptr, nullptr, nullptr) != SQLITE_OK || !checkpoint(db))
            return;
        const qint64 left = scalar(db, QStringLiteral("PRAGMA freelist_count"));
        // A file without auto_vacuum gives nothing back in place.
        if (left >= free)
            return;
        free = left;
    }
}

bool LogWriter::State::givesWay()
{
    if (clearsWaiting.load() <= 0)
        return false;
    yielded = true;
    return true;
}

bool LogWriter::State::compact(const QSqlDatabase &db, bool copyInMemory)
{
    // The new file goes through the write-ahead log: only into an empty
    // one, that no reader keeps from being cut again after it.
    const InterruptScope interruptible(*this, db);
    bool done = false;
    if (interruptible.isOpen() && checkpoint(db)) {
        execSql(db, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
        if (copyInMemory)
            execSql(db, QStringLiteral("PRAGMA temp_store=MEMORY"));
        done = execSql(db, QStringLiteral("VACUUM"));
        if (copyInMemory)
            execSql(db, QStringLiteral("PRAGMA temp_store=DEFAULT"));
        checkpoint(db);
    }
    QMutexLocker lock(&mutex);
    compacted = compacted || done;
    return done;
}

void LogWriter::State::compactToCap(const QSqlDatabase &db, const LogRoom &room)
{
    // Compacting writes the new file through the write-ahead log (one
    // copy beside the old file until the log is checkpointed), and builds
    // it in a temporary database first (a second copy, kept in memory when
    // the disk has no room for it). It may take what the disk has beyond
    // the kitchen's reserve; when not even one copy fits there, the oldest
    // records go until it does, as the file must come under its cap. A
    // file whose records are still far over the cap is cut first: it is
    // never rewritten whole.
    if (room.beyondReserve <= 0 || recordsFarOver(db, room.cap))
        return;
    qint64 used = usedBytes(db);
    if (used > room.beyondReserve / 4 * 3) {
        if (deleteOldest(db, room.beyondReserve / 4 * 3, trimStep(room.cap)))
            used = usedBytes(db);
    }
    compact(db, room.beyondReserve / 2 < used);
}

LogRoom LogWriter::State::reclaim(const QSqlDatabase &db, qint64 wanted, bool mayCompact)
{
    LogRoom now = room(db);
    // The pages a batch adds are in the write-ahead log and, as the log is
    // checkpointed, in the file too: they count twice until it is cut.
    wanted *= 2;
    const qint64 reserve = trimReserve(now.cap);
    const qint64 step = trimStep(now.cap);
    yielded = false;
    if (!db.isOpen() || (!now.overCap(wanted + reserve) && now.reserveShort == 0))
        return now;
    if (farOverCap(now)) {
        // Far over its cap, the file cannot be kept under it while it is
        // trimmed: its oldest records go in large steps, then the file is
        // rewritten to the records kept (no more than the cap, which is
        // what the write-ahead log takes meanwhile), far less work than
        // moving them and cutting the freed pages off step by step; where
        // it may not be compacted now, the pages go back in large steps (a
        // file that cannot give them back in place is rewritten all the
        // same: what it keeps is within the cap). A reset waiting meanwhile
        // goes first; the trim goes on after it. While another connection
        // keeps the write-ahead log, the cut waits where it is, and goes on
        // with the next look (the next batch, the room timer): neither a
        // trim near the cap nor a rewrite of what is still far over it,
        // and nothing stored meanwhile.
        const Cut cut = cutFarOver(db, qMax(now.cap / 4, now.cap - reserve - wanted - step), farStepBytes);
        if (cut == Cut::Held)
            return room(db);
        if (!yielded && !closing.load() && !givesWay()) {
            if (!mayCompact && scalar(db, QStringLiteral("PRAGMA auto_vacuum")) != 0)
                giveBackFreePages(db, farStepBytes);
            else if (checkpoint(db))
                compactToCap(db, room(db));
        }
        now = room(db);
        // When the writer goes, what is left of the trim is for the next
        // start.
        if (yielded || closing.load())
            return now;
    }
    giveBackFreePages(db, step);
    now = room(db);
    if (now.overCap(wanted + reserve)) {
        // The oldest records go until the rest leave a step of room below
        // the reserve, so that the next records have room before the next
        // trim; a quarter of the cap is kept at least.
        if (deleteOldest(db, qMax(now.cap / 4, now.cap - reserve - wanted - step), step))
            giveBackFreePages(db, step);
        now = room(db);
    }
    // A disk so full that the kitchen's database could not write gets
    // back what the log's records can give, when the file gives freed
    // pages back at once.
    if (now.reserveShort > 0 && scalar(db, QStringLiteral("PRAGMA auto_vacuum")) != 0) {
        if (deleteOldest(db, qMax<qint64>(0, usedBytes(db) - now.reserveShort), step))
            giveBackFreePages(db, step);
        now = room(db);
    }
    if (mayCompact && now.overCap(0) && scalar(db, QStringLiteral("PRAGMA freelist_count")) > 0) {
        compactToCap(db, now);
        now = room(db);
    }
    return now;
}

bool LogWriter::State::store(const QSqlDatabase &db, const QList<Record> &batch)
{
    const qint64 now = batch.isEmpty() ? QDateTime::currentSecsSinceEpoch() : batch.front().timestamp;
    // Room is made for the batch and a count of those dropped before; a
    // trim made for it may count them itself, so they are looked at after.
    const qint64 wanted = estimatedBytes(batch) + estimatedBytes(lossRecord(0, std::numeric_limits<int>::max(), now));
    LogRoom room = reclaim(db, wanted, false);
    if (yielded)
        return false;
    qint64 dropped = 0;
    {
        QMutexLocker lock(&mutex);
        dropped = this->dropped;
    }
    if (batch.isEmpty() && dropped == 0)
        return true;
    // The records dropped before are counted in a record stored with these,
    // in the same transaction.
    QList<Record> records;
    if (dropped > 0) {
        records.reserve(batch.size() + 1);
        records.append(lossRecord(0, dropped, now));
    }
    records.append(batch);
    Outcome outcome = Outcome::NoRoom;
    bool refused = false;
    if (room.fits(wanted)) {
        outcome = insert(db, records);
        if (outcome == Outcome::Failed) {
            ensureSchema(db);
            outcome = insert(db, records);
        }
        refused = outcome == Outcome::NoRoom;
    }
    {
        QMutexLocker lock(&mutex);
        if (outcome == Outcome::Stored)
            this->dropped -= dropped;
        else
            this->dropped += qint64(batch.size());
    }
    if (outcome == Outcome::NoRoom) {
        // The disk refused the write: the log looks at its room again at
        // once (its cap, the kitchen's reserve).
        if (refused)
            reclaim(db, wanted, false);
        return true;
    }
    if (outcome != Outcome::Stored)
        return true;
    room = this->room(db);
    if (room.overCap(trimReserve(room.cap)))
        reclaim(db, 0, false);
    else if (room.wal > qMin(LogWriter::walLimitBytes, room.allowed() / 8) && !closing.load())
        checkpoint(db);
    return true;
}

void LogWriter::State::storeTask(const std::shared_ptr<State> &self)
{
    StoreScope scope;
    if (self->outOfTime()) {
        // The writer goes, and its bound has passed: what still waits is
        // counted as dropped, in the one record its destructor stores.
        QMutexLocker lock(&self->mutex);
        self->dropped += self->pending.size();
        self->pending.clear();
        self->pendingBytes = 0;
        self->storing = false;
        return;
    }
    // A batch takes at most a quarter of what the files may take, so that
    // a small cap still has room for it after a trim, and no more than the
    // trim's reserve, which its pages may take beside the file.
    const LogRoom room = self->room();
    const qint64 bytes = qMax<qint64>(64 * 1024, qMin(room.allowed() / 4, trimReserve(room.cap)));
    QList<Record> batch;
    {
        QMutexLocker lock(&self->mutex);
        qsizetype n = 0;
        qint64 taken = 0;
        while (n < qMin<qsizetype>(self->pending.size(), storeBatchSize)) {
            taken += estimatedBytes(self->pending.at(n));
            if (n > 0 && taken > bytes)
                break;
            ++n;
        }
        batch = self->pending.mid(0, n);
        self->pending.remove(0, n);
        for (const Record &r : std::as_const(batch))
            self->pendingBytes -= heldBytes(r);
    }
    self->yielded = false;
    const bool stored = batch.isEmpty() || self->store(logConnection(), batch);
    // A trim that gave way to a reset goes on after it.
    if (self->yielded)
        resumeTrim(self, false);
    if (!stored) {
        // The trim made for the batch gave way: the batch waits, first
        // again, and is stored after the reset and the rest of the trim.
        QMutexLocker lock(&self->mutex);
        for (const Record &r : std::as_const(batch))
            self->pendingBytes += heldBytes(r);
        self->pending = batch + self->pending;
    }
    QMutexLocker lock(&self->mutex);
    self->storing = false;
    self->scheduleStore(self);
}

bool LogWriter::State::trim(const QSqlDatabase &db, bool compact)
{
    // A database left above its cap (by an earlier run, a smaller cap, a
    // smaller disk) loses its oldest records first, and a file that cannot
    // give the freed pages back is compacted.
    const LogRoom room = reclaim(db, 0, true);
    if (yielded)
        return false;
    bool done = false;
    {
        QMutexLocker lock(&mutex);
        done = compacted;
    }
    // Compacting rewrites the whole file, through the write-ahead log: once
    // per writer, and only while the disk has room for two more copies of
    // it beside the room kept free. It also lets the pages that later trims
    // free be given back to the disk.
    if (compact && !done && room.spare / 2 >= usedBytes(db) && !recordsFarOver(db, room.cap))
        this->compact(db, false);
    return true;
}

void LogWriter::State::resumeTrim(const std::shared_ptr<State> &self, bool compact)
{
    // Queued behind the reset that waits, as the writer's thread takes its
    // tasks in turn.
    (void)poolRun(self->pool, [self, compact] {
        StoreScope scope;
        const QSqlDatabase db = logConnection();
        if (db.isOpen() && !self->trim(db, compact))
            resumeTrim(self, compact);
    });
}

void LogWriter::State::upkeepTask(const std::shared_ptr<State> &self, bool compact)
{
    StoreScope scope;
    const QSqlDatabase db = logConnection();
    if (db.isOpen()) {
        // A trim that gives way to a reset leaves the schema to the reset
        // and to the next records stored, which create it again.
        if (self->trim(db, compact))
            self->ensureSchema(db);
        else
            resumeTrim(self, compact);
    }
    QMutexLocker lock(&self->mutex);
    self->upkeepQueued = false;
    self->started = true;
    self->scheduleStore(self);
    self->schedulePurge(self);
}

void LogWriter::State::roomTask(const std::shared_ptr<State> &self)
{
    StoreScope scope;
    const QSqlDatabase db = logConnection();
    self->reclaim(db, 0, true);
    // A write-ahead log a reader kept is checkpointed once it has gone.
    if (self->walHeld && !self->yielded)
        self->checkpoint(db);
    // The count of records dropped is stored once there is room, even when
    // nothing else is logged.
    bool countDue = false;
    {
        QMutexLocker lock(&self->mutex);
        self->roomQueued = false;
        countDue = !self->yielded && self->started && self->dropped > 0 && self->pending.isEmpty() && !self->storing;
    }
    if (countDue)
        self->store(db, {});
    if (self->yielded)
        resumeTrim(self, false);
}

LogWriter::State::Outcome LogWriter::State::insert(const QSqlDatabase &db, const QList<Record> &batch) const
{
    if (!db.isOpen())
        return Outcome::Failed;
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return isFull(begin.lastError()) ? Outcome::NoRoom : Outcome::Failed;
    const std::optional<QSqlError> failed = insertRows(db, batch);
    if (failed) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return isFull(*failed) ? Outcome::NoRoom : Outcome::Failed;
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        const bool full = isFull(commit.lastError());
        execSql(db, QStringLiteral("ROLLBACK"));
        return full ? Outcome::NoRoom : Outcome::Failed;
    }
    return Outcome::Stored;
}

void LogWriter::State::applyMigrations(const QSqlDatabase &db) const
{
    QStringList applied;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT * FROM migrations"))) {
            while (q.next())
                applied.append(q.value(QStringLiteral("name")).toString());
        }
    }
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        LogMigration *m = migrations[i].get();
        if (applied.contains(m->name()))
            continue;
        if (m->up(db)) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
            q.addBindValue(m->name());
            q.exec();
            continue;
        }
        // Undo this step and every earlier one that was not applied before.
        for (std::size_t j = i + 1; j-- > 0;) {
            if (!applied.contains(migrations[j]->name()))
                migrations[j]->down(db);
        }
        return;
    }
}

void LogWriter::State::ensureSchema(const QSqlDatabase &db) const
{
    if (!db.isOpen())
        return;
    const bool inTransaction = execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
    int present = 0;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                  "name IN ('logs', 'migrations')"))
            && q.next())
            present = q.value(0).toInt();
    }
    // A recorded migration whose tables are gone is applied again.
    if (present < 2)
        execSql(db, QStringLiteral("DELETE FROM migrations"));
    applyMigrations(db);
    if (inTransaction && !execSql(db, QStringLiteral("COMMIT")))
        execSql(db, QStringLiteral("ROLLBACK"));
}

LogWriter::LogWriter(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
    , m_pool(std::make_unique<QThreadPool>())
{
    m_state->migrations.push_back(std::make_unique<InitLogMigration>());
    m_state->measure = &measureDisk;
    // One thread, kept for the writer's life with its connection.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    m_state->pool = m_pool.get();
    m_roomTimer.setInterval(defaultRoomCheckMs);
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setInterval(checkpointRetryMs);
    connect(&m_heldTimer, &QTimer::timeout, this, [this] {
        m_state->lookAsked = false;
        lookAtTheRoom();
    });
    // The writer's thread asks through this object's event loop; the
    // destructor waits for the writer's last task before the timer goes,
    // and what was posted to it goes with it.
    m_state->lookSoon = [this] {
        QMetaObject::invokeMethod(&m_heldTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    };
    connect(&m_roomTimer, &QTimer::timeout, this, [this] {
        // What the budget of outside-input records dropped is counted in
        // a record, even when nothing comes any more.
        InputLogBudget::shared().flush();
        lookAtTheRoom();
    });
}

void LogWriter::lookAtTheRoom()
{
    QMutexLocker lock(&m_state->mutex);
    // A purge that waited for room goes on.
    m_state->schedulePurge(m_state);
    if (!m_state->started || m_state->roomQueued)
        return;
    m_state->roomQueued = true;
    (void)poolRun(m_pool.get(), [self = m_state] { State::roomTask(self); });
}

LogWriter::~LogWriter()
{
    m_roomTimer.stop();
    m_heldTimer.stop();
    {
        QMutexLocker lock(&s_currentMutex);
        if (s_current.lock() == m_state)
            s_current.reset();
    }
    std::shared_ptr<QPromise<void>> purged;
    {
        // A compacting of a large file, or the trim of a file far over its
        // cap, is not waited for: it stops where it is (a statement under
        // way rolls back), and the file stays whole. A purge waiting ends.
        // The records handed over are stored for closeBoundMs at most, the
        // trims near the cap with them; a checkpoint no longer waits for a
        // reader of the log.
        QMutexLocker lock(&m_state->mutex);
        m_state->closeBy = QDeadlineTimer(closeBoundMs).deadline();
        m_state->closing = true;
        if (m_state->interruptible)
            sqlite3_interrupt(m_state->interruptible);
        purged = std::move(m_state->purgeDone);
        m_state->purgeCutOff = 0;
    }
    if (purged)
        purged->finish();
    // The records handed over are stored first, as far as the bound goes,
    // the rest counted as dropped; the thread ends with its connection.
    m_pool->waitForDone();
    // The count of those dropped is not left to memory: it is stored now,
    // one row even where the room kept free would refuse it, unless the
    // disk itself does.
    (void)poolRun(m_pool.get(), [self = m_state] {
        StoreScope scope;
        qint64 dropped = 0;
        {
            QMutexLocker lock(&self->mutex);
            if (!self->started || self->dropped == 0)
                return;
            dropped = self->dropped;
        }
        const Record count = lossRecord(0, dropped, QDateTime::currentSecsSinceEpoch());
        if (self->insert(logConnection(), {count}) == State::Outcome::Stored) {
            QMutexLocker lock(&self->mutex);
            self->dropped -= dropped;
        }
    });
    m_pool->waitForDone();
    m_pool.reset();
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
    }
}

QString LogWriter::databasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/logs.db");
}

bool LogWriter::isStarted() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->started;
}

int LogWriter::pendingCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->pending.size()) + (m_state->storing ? 1 : 0);
}

qint64 LogWriter::pendingBytes() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->pendingBytes;
}

void LogWriter::setMaxBytes(qint64 bytes)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->maxBytes = bytes > 0 ? bytes : defaultMaxBytes;
}

qint64 LogWriter::maxBytes() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->maxBytes;
}

qint64 LogWriter::droppedCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->dropped;
}

bool LogWriter::inStoreTask()
{
    return t_inStoreTask;
}

void LogWriter::setDiskMeasure(DiskMeasure measure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->measure = measure ? std::move(measure) : DiskMeasure(&measureDisk);
}

void LogWriter::setRoomCheckInterval(int ms)
{
    m_roomTimer.setInterval(ms > 0 ? ms : defaultRoomCheckMs);
}

qint64 LogWriter::allowedBytes() const
{
    return m_state->room().allowed();
}

QFuture<void> LogWriter::start()
{
    // Only names here: the file is opened, trimmed and compacted on the
    // writer's thread.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName()))
        QSqlDatabase::removeDatabase(connectionName());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
    m_db.setHostName(QStringLiteral("nevtora"));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    m_db.setDatabaseName(folder + QStringLiteral("/logs.db"));
    if (ThreadStorage *storage = ThreadStorage::instance())
        storage->setLogDatabase(m_db);

    m_roomTimer.start();
    {
        QMutexLocker lock(&s_currentMutex);
        s_current = m_state;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->path = m_db.databaseName();
    if (m_state->upkeepQueued)
        return m_upkeep;
    m_state->upkeepQueued = true;
    // Compacting rewrites the whole file: once per writer, not on every
    // restart of the log service.
    m_upkeep = poolRun(m_pool.get(), [self = m_state, compact = !m_state->compacted] { State::upkeepTask(self, compact); });
    return m_upkeep;
}

void LogWriter::write(QString str, QString className, QString functionName, int lineNumber, int lvl)
{
    if (str.isEmpty())
        return;
    Record record{QDateTime::currentSecsSinceEpoch(),
                  lvl,
                  Logger::bounded(str),
                  nonNull(className),
                  nonNull(functionName),
                  lineNumber};
    const qint64 held = heldBytes(record);
    // A cause's first record may take the reserve beyond the bounds.
    const bool first = RepeatedLog::writingFirstRecord();
    const qsizetype records = maxPendingRecords + (first ? firstRecordReserve : 0);
    const qint64 bytes = maxPendingBytes + (first ? firstRecordReserveBytes : 0);
    QMutexLocker lock(&m_state->mutex);
    if (m_state->pending.size() >= records || m_state->pendingBytes + held > bytes) {
        // Counted in the next record stored, as those the disk refused.
        ++m_state->dropped;
        return;
    }
    m_state->pending.append(std::move(record));
    m_state->pendingBytes += held;
    m_state->scheduleStore(m_state);
}

QFuture<SqlResult> LogWriter::read(int limit)
{
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->path.isEmpty())
            return QtFuture::makeReadyFuture(SqlResult());
    }
    // On the writer's thread: after the upkeep that start() handed over.
    return poolRun(m_pool.get(), [limit]() -> SqlResult {
        StoreScope scope;
        try {
            return AsyncSQLQuery::run(logConnection(),
                                      QStringLiteral("SELECT * FROM logs WHERE is_sync = 0 LIMIT ?"),
                                      {limit});
        } catch (...) {
            return SqlResult();
        }
    });
}

QFuture<SqlResult> LogWriter::read()
{
    return read(100);
}

QFuture<void> LogWriter::synced(QList<int> ids)
{
    if (ids.isEmpty())
        return QtFuture::makeReadyFuture();
    return poolRun(m_pool.get(), [ids]() {
        StoreScope scope;
        const QSqlDatabase db = logConnection();
        if (!db.isOpen())
            return;
        const bool inTransaction = execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
        for (qsizetype from = 0; from < ids.size(); from += syncedChunkSize) {
            const QList<int> chunk = ids.mid(from, syncedChunkSize);
            QStringList marks;
            marks.fill(QStringLiteral("?"), chunk.size());
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("UPDATE logs SET is_sync = 1 WHERE id IN (%1) ")
                               .arg(marks.join(QLatin1Char(',')))))
                break;
            for (int id : chunk)
                q.addBindValue(id);
            q.exec();
        }
        if (inTransaction && !execSql(db, QStringLiteral("COMMIT")))
            execSql(db, QStringLiteral("ROLLBACK"));
    });
}

QFuture<bool> LogWriter::clear(int timeoutMs)
{
    // The answer is given once, by whichever comes first: the drop's
    // commit, on the writer's thread (after what it is doing now), or the
    // bound, on this thread, which never waits for the other: nothing they
    // share is held across a statement.
    struct Answer
    {
        std::atomic<bool> given{false};
        QPromise<bool> promise;
        void give(bool ok)
        {
            if (given.exchange(true))
                return;
            promise.addResult(ok);
            promise.finish();
        }
    };
    const auto answer = std::make_shared<Answer>();
    answer->promise.start();
    QFuture<bool> future = answer->promise.future();
    QTimer::singleShot(qMax(0, timeoutMs), this, [answer] { answer->give(false); });
    // A trim of a file far over its cap gives way to it between steps.
    ++m_state->clearsWaiting;
    (void)poolRun(m_pool.get(), [self = m_state, answer] {
        StoreScope scope;
        --self->clearsWaiting;
        if (answer->given.load())
            return;
        const QSqlDatabase db = logConnection();
        if (!db.isOpen()) {
            answer->give(false);
            return;
        }
        // Dropping a table frees its pages: SQLite, built to clear what it
        // deletes, would write each of them again, zeroed, to the
        // write-ahead log (a second copy of the file beside it). Here they
        // go to the free list unwritten, which writes some four bytes a
        // page (the free list's pages, in a file that gives pages back its
        // pointer map too); that little may take the room beyond the
        // kitchen's reserve, as the trim after the drop gives all of it
        // back. What the pages held stays in them until then.
        const qint64 pageSize = qMax<qint64>(1, scalar(db, QStringLiteral("PRAGMA page_size")));
        const qint64 writes = scalar(db, QStringLiteral("PRAGMA page_count")) * 10 + 16 * pageSize;
        if (self->room(db).beyondReserve < writes || !execSql(db, QStringLiteral("BEGIN IMMEDIATE"))) {
            answer->give(false);
            return;
        }
        const qint64 secureDelete = scalar(db, QStringLiteral("PRAGMA secure_delete"));
        execSql(db, QStringLiteral("PRAGMA secure_delete=OFF"));
        bool ok = true;
        for (auto it = self->migrations.rbegin(); ok && it != self->migrations.rend(); ++it)
            ok = (*it)->down(db);
        // Past the bound nothing more is committed; a commit begun just
        // before it ends as it may, after the answer.
        if (!ok || answer->given.load() || !execSql(db, QStringLiteral("COMMIT"))) {
            execSql(db, QStringLiteral("ROLLBACK"));
            ok = false;
        }
        execSql(db, QStringLiteral("PRAGMA secure_delete=%1").arg(secureDelete));
        answer->give(ok);
    });
    return future;
}

QMutex LogWriter::s_currentMutex;
std::weak_ptr<LogWriter::State> LogWriter::s_current;

QFuture<void> LogWriter::purge(qint64 cutOff)
{
    return State::askPurge(m_state, cutOff);
}

QFuture<void> LogWriter::purgeLog(qint64 cutOff)
{
    // Under the lock, so that the writer's destructor, which takes it
    // first, waits for the step handed over here.
    QMutexLocker lock(&s_currentMutex);
    if (const std::shared_ptr<State> state = s_current.lock())
        return State::askPurge(state, cutOff);
    return QtFuture::makeReadyFuture();
}

QFuture<void> LogWriter::State::askPurge(const std::shared_ptr<State> &self, qint64 cutOff)
{
    QMutexLocker lock(&self->mutex);
    if (self->closing.load())
        return QtFuture::makeReadyFuture();
    if (!self->purgeDone) {
        self->purgeDone = std::make_shared<QPromise<void>>();
        self->purgeDone->start();
    }
    self->purgeCutOff = qMax(self->purgeCutOff, cutOff);
    QFuture<void> done = self->purgeDone->future();
    self->schedulePurge(self);
    return done;
}

void LogWriter::State::schedulePurge(const std::shared_ptr<State> &self)
{
    // After the upkeep of the first start(): a file far over its cap is
    // trimmed (and counted) first.
    if (purgeQueued || purgeCutOff <= 0 || !started || closing.load())
        return;
    purgeQueued = true;
    (void)poolRun(pool, [self] { purgeTask(self); });
}

void LogWriter::State::purgeTask(const std::shared_ptr<State> &self)
{
    StoreScope scope;
    qint64 cutOff = 0;
    {
        QMutexLocker lock(&self->mutex);
        cutOff = self->purgeCutOff;
    }
    const PurgeStep step = cutOff > 0 && !self->closing.load() ? self->purgeStep(logConnection(), cutOff)
                                                                : PurgeStep::Done;
    std::shared_ptr<QPromise<void>> done;
    {
        QMutexLocker lock(&self->mutex);
        self->purgeQueued = false;
        if (step == PurgeStep::Done && self->purgeCutOff == cutOff) {
            done = std::move(self->purgeDone);
            self->purgeCutOff = 0;
        } else if (step != PurgeStep::Waits) {
            // The next step goes behind what waits for the thread now (the
            // records, a reset); one that waits for room, with the next
            // look at it.
            self->schedulePurge(self);
        }
    }
    if (done)
        done->finish();
}

LogWriter::State::PurgeStep LogWriter::State::purgeStep(const QSqlDatabase &db, qint64 cutOff)
{
    if (!db.isOpen())
        return PurgeStep::Done;
    // A step as the writer's trims take: near the cap an eighth of it; far
    // over it (until the writer's own trim has cut it) the far trim's,
    // within half of what the disk has beyond the room kept free. Its
    // pages go to the write-ahead log beside the file: the log is
    // checkpointed first when they would not fit under the cap, and the
    // step waits while it cannot be or the disk has not the room for them.
    LogRoom now = room(db);
    const bool far = farOverCap(now);
    const qint64 step = far ? qMin(farStepBytes, qMax(trimStep(now.cap), now.spare / 2)) : trimStep(now.cap);
    const qint64 reserve = step + step / 8 + 16 * 1024;
    if (now.wal > 0 && (far || now.files + reserve > now.cap) && !checkpoint(db))
        return PurgeStep::Waits;
    if (room(db).spare < reserve || !execSql(db, QStringLiteral("BEGIN IMMEDIATE")))
        return PurgeStep::Waits;
    qint64 last = 0;
    bool more = false;
    {
        // The oldest records before the cut-off, as far as a step goes.
        QSqlQuery walk(db);
        walk.setForwardOnly(true);
        if (!walk.prepare(QStringLiteral("SELECT id, length(CAST(message AS BLOB)) + length(CAST(file AS BLOB)) "
                                         "+ length(CAST(function AS BLOB)) + 32 FROM logs WHERE timestamp < ? "
                                         "ORDER BY id"))) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return PurgeStep::Done;
        }
        walk.addBindValue(cutOff);
        if (!walk.exec()) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return PurgeStep::Done;
        }
        qint64 texts = 0;
        while (walk.next()) {
            if (last > 0 && double(texts) * initialPagesPerText >= double(step)) {
                more = true;
                break;
            }
            last = walk.value(0).toLongLong();
            texts += walk.value(1).toLongLong();
        }
    }
    if (last == 0) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return PurgeStep::Done;
    }
    QSqlQuery cut(db);
    cut.prepare(QStringLiteral("DELETE FROM logs WHERE timestamp < ? AND id <= ?"));
    cut.addBindValue(cutOff);
    cut.addBindValue(last);
    bool ok = cut.exec();
    cut.finish();
    // The freed pages go back in the same commit, as a trim's do.
    if (ok && scalar(db, QStringLiteral("PRAGMA auto_vacuum")) != 0)
        giveBackInCommit(db, 2 * (step / qMax<qint64>(1, scalar(db, QStringLiteral("PRAGMA page_size"))) + 1));
    if (!ok || !execSql(db, QStringLiteral("COMMIT"))) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return PurgeStep::Waits;
    }
    return more ? PurgeStep::More : PurgeStep::Done;
}
