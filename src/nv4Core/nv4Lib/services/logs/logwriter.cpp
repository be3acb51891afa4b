#include "logwriter.h"

#include "logmigration.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/handoff.h"
#include "shared/statementcache.h"
#include "shared/threadstorage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThreadPool>

#include <sqlite3.h>

#include <limits>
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

// Deletes the oldest records, in a few rounds at most, until the rest take
// `target` bytes; then gives the freed pages back to the disk (when the file
// allows it) and resets the write-ahead log. True when records were
// deleted.
bool trimTo(const QSqlDatabase &db, qint64 target)
{
    if (!db.isOpen())
        return false;
    qint64 used = usedBytes(db);
    bool trimmed = false;
    for (int round = 0; round < 8 && used > target; ++round) {
        const qint64 rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM logs"));
        if (rows <= 0)
            break;
        // The share of the rows by which the pages exceed the target, and
        // at least one row.
        const qint64 excess = qMax<qint64>(1, qint64(double(rows) * double(used - target) / double(used)) + 1);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM logs WHERE id IN (SELECT id FROM logs ORDER BY id LIMIT ?)"));
        q.addBindValue(qMin(excess, rows));
        if (!q.exec())
            break;
        trimmed = true;
        used = usedBytes(db);
    }
    return trimmed;
}

// Gives back what costs no record: the write-ahead log's pages go into the
// file and the log is cut to nothing, the free pages go back to the disk.
void giveBackFreePages(const QSqlDatabase &db)
{
    execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // It frees one page per step, and a step that returns no columns ends
    // a Qt query: the whole statement runs through SQLite's own call.
    if (sqlite3 *handle = StatementCache::connectionHandle(db))
        sqlite3_exec(handle, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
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
    // The upkeep of the first start() has run: records are stored.
    bool started = false;
    bool storing = false;
    // An upkeep or a look at the room waits on the writer's thread.
    bool upkeepQueued = false;
    bool roomQueued = false;
    qint64 maxBytes = LogWriter::defaultMaxBytes;
    // Records dropped and not yet counted in a stored record.
    int dropped = 0;
    QString path;
    LogWriter::DiskMeasure measure;
    // The writer's own thread (its pool outlives every task: the writer
    // waits for them).
    QThreadPool *pool = nullptr;
    // The connection that compacts the file now, interrupted when the
    // writer goes.
    sqlite3 *compacting = nullptr;
    // Compacted once per writer, when the disk had room for it.
    bool compacted = false;
    bool closing = false;
    std::vector<std::unique_ptr<LogMigration>> migrations;

    enum class Outcome { Stored, NoRoom, Failed };

    // Where the log stands on its disk.
    struct Room
    {
        // What logs.db and its write-ahead log take, and may take.
        qint64 files = 0;
        qint64 wal = 0;
        qint64 allowed = 0;
        // The disk's free bytes beyond the room kept free (unknown: max).
        qint64 spare = std::numeric_limits<qint64>::max();
    };

    // Caller holds the mutex.
    void scheduleStore(const std::shared_ptr<State> &self);
    static void storeTask(const std::shared_ptr<State> &self);
    static void upkeepTask(const std::shared_ptr<State> &self, bool compact);
    static void roomTask(const std::shared_ptr<State> &self);
    // Stores the batch (empty: only the count of those dropped before, if
    // any), when the disk has room for it; else counts it as dropped.
    void store(const QSqlDatabase &db, const QList<Record> &batch);
    Room room() const;
    // Gives room back until logs.db and its log take what they may, and
    // `wanted` bytes more fit in.
    Room reclaim(const QSqlDatabase &db, qint64 wanted) const;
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

qint64 estimatedBytes(const QList<Record> &batch)
{
    qint64 bytes = 0;
    for (const Record &r : batch)
        bytes += estimatedBytes(r);
    return bytes;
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

LogWriter::State::Room LogWriter::State::room() const
{
    DiskMeasure measureNow;
    qint64 cap = 0;
    QString file;
    {
        QMutexLocker lock(&mutex);
        measureNow = measure;
        cap = maxBytes;
        file = path;
    }
    const LogWriter::DiskSpace disk = measureNow ? measureNow(QFileInfo(file).absolutePath()) : LogWriter::DiskSpace{};
    Room room;
    room.wal = QFileInfo(file + QStringLiteral("-wal")).size();
    room.files = QFileInfo(file).size() + room.wal;
    room.allowed = cap;
    if (disk.total > 0) {
        // A tenth of the disk at most, and never into the room kept free:
        // what the files take now counts as room they may keep.
        room.allowed = qMin(room.allowed, disk.total * LogWriter::diskSharePercent / 100);
        const qint64 keepFree = disk.total * LogWriter::keepFreePercent / 100;
        room.spare = disk.free - keepFree;
        room.allowed = qMax<qint64>(0, qMin(room.allowed, room.files + room.spare));
    }
    return room;
}

LogWriter::State::Room LogWriter::State::reclaim(const QSqlDatabase &db, qint64 wanted) const
{
    Room now = room();
    if (now.files + wanted <= now.allowed || !db.isOpen())
        return now;
    giveBackFreePages(db);
    now = room();
    if (now.files + wanted <= now.allowed)
        return now;
    // The oldest records go until the rest take three quarters of what the
    // files may take, so that the next records have room before the next
    // trim.
    if (trimTo(db, qMax<qint64>(0, now.allowed / 4 * 3 - wanted)))
        giveBackFreePages(db);
    return room();
}

void LogWriter::State::store(const QSqlDatabase &db, const QList<Record> &batch)
{
    int dropped = 0;
    {
        QMutexLocker lock(&mutex);
        dropped = this->dropped;
    }
    if (batch.isEmpty() && dropped == 0)
        return;
    // The records dropped before are counted in a record stored with these,
    // in the same transaction.
    QList<Record> records;
    if (dropped > 0) {
        records.reserve(batch.size() + 1);
        records.append(Record{batch.isEmpty() ? QDateTime::currentSecsSinceEpoch() : batch.front().timestamp, 2,
                              QStringLiteral("[LOGS] op=store status=dropped count=%1").arg(dropped),
                              QStringLiteral("logwriter.cpp"), QStringLiteral("storeTask"), __LINE__});
    }
    records.append(batch);
    const qint64 wanted = estimatedBytes(records);
    Room room = reclaim(db, wanted);
    Outcome outcome = Outcome::NoRoom;
    bool refused = false;
    if (room.files + wanted <= room.allowed) {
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
            this->dropped += int(batch.size());
    }
    if (outcome == Outcome::NoRoom) {
        // The disk refused the write: the log gives room back at once.
        if (refused)
            reclaim(db, wanted);
        return;
    }
    if (outcome != Outcome::Stored)
        return;
    room = this->room();
    if (room.files > room.allowed)
        reclaim(db, 0);
    else if (room.wal > qMin(LogWriter::walLimitBytes, room.allowed / 8))
        execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void LogWriter::State::storeTask(const std::shared_ptr<State> &self)
{
    StoreScope scope;
    // A batch takes at most a quarter of what the files may take, so that
    // a small cap still has room for it after a trim.
    const qint64 bytes = qMax<qint64>(64 * 1024, self->room().allowed / 4);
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
    }
    if (!batch.isEmpty())
        self->store(logConnection(), batch);
    QMutexLocker lock(&self->mutex);
    self->storing = false;
    self->scheduleStore(self);
}

void LogWriter::State::upkeepTask(const std::shared_ptr<State> &self, bool compact)
{
    StoreScope scope;
    const QSqlDatabase db = logConnection();
    if (db.isOpen()) {
        // A database left above what it may take (by an earlier run, a
        // smaller cap, a fuller disk) loses its oldest records first.
        const Room room = self->reclaim(db, 0);
        // Compacting rewrites the whole file, through the write-ahead log:
        // once per writer, and only while the disk has room for two more
        // copies of it beside the room kept free. It also lets the pages
        // that later trims free be given back to the disk.
        if (compact && room.spare / 2 >= usedBytes(db)) {
            sqlite3 *handle = StatementCache::connectionHandle(db);
            {
                QMutexLocker lock(&self->mutex);
                if (self->closing)
                    handle = nullptr;
                self->compacting = handle;
            }
            if (handle) {
                execSql(db, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
                const bool done = execSql(db, QStringLiteral("VACUUM"));
                execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                QMutexLocker lock(&self->mutex);
                self->compacted = self->compacted || done;
            }
            QMutexLocker lock(&self->mutex);
            self->compacting = nullptr;
        }
        self->ensureSchema(db);
    }
    QMutexLocker lock(&self->mutex);
    self->upkeepQueued = false;
    self->started = true;
    self->scheduleStore(self);
}

void LogWriter::State::roomTask(const std::shared_ptr<State> &self)
{
    StoreScope scope;
    const QSqlDatabase db = logConnection();
    self->reclaim(db, 0);
    // The count of records dropped is stored once there is room, even when
    // nothing else is logged.
    bool countDue = false;
    {
        QMutexLocker lock(&self->mutex);
        self->roomQueued = false;
        countDue = self->started && self->dropped > 0 && self->pending.isEmpty() && !self->storing;
    }
    if (countDue)
        self->store(db, {});
}

LogWriter::State::Outcome LogWriter::State::insert(const QSqlDatabase &db, const QList<Record> &batch) const
{
    if (!db.isOpen())
        return Outcome::Failed;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return isFull(q.lastError()) ? Outcome::NoRoom : Outcome::Failed;
    if (!q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line,function, "
                                  "is_sync) VALUES (?, ?, ?, ?, ?, ?, 0)"))) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return Outcome::Failed;
    }
    for (const Record &r : batch) {
        q.addBindValue(r.timestamp);
        q.addBindValue(r.level);
        q.addBindValue(r.message);
        q.addBindValue(r.file);
        q.addBindValue(r.line);
        q.addBindValue(r.function);
        if (!q.exec()) {
            const bool full = isFull(q.lastError());
            q.finish();
            execSql(db, QStringLiteral("ROLLBACK"));
            return full ? Outcome::NoRoom : Outcome::Failed;
        }
    }
    q.finish();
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
    connect(&m_roomTimer, &QTimer::timeout, this, [this] {
        // What the budget of outside-input records dropped is counted in
        // a record, even when nothing comes any more.
        InputLogBudget::shared().flush();
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->started || m_state->roomQueued)
            return;
        m_state->roomQueued = true;
        (void)poolRun(m_pool.get(), [self = m_state] { State::roomTask(self); });
    });
}

LogWriter::~LogWriter()
{
    m_roomTimer.stop();
    {
        // A compacting of a large file is not waited for: it stops, and
        // the file stays as it was.
        QMutexLocker lock(&m_state->mutex);
        m_state->closing = true;
        if (m_state->compacting)
            sqlite3_interrupt(m_state->compacting);
    }
    // The records handed over are stored first; the thread ends with its
    // connection.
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

int LogWriter::droppedCount() const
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
    return m_state->room().allowed;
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
    QMutexLocker lock(&m_state->mutex);
    m_state->pending.append(std::move(record));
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

bool LogWriter::clear()
{
    const QSqlDatabase db = logConnection();
    if (!db.isOpen() || !execSql(db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (auto it = m_state->migrations.rbegin(); it != m_state->migrations.rend(); ++it) {
        if (!(*it)->down(db)) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (execSql(db, QStringLiteral("COMMIT")))
        return true;
    execSql(db, QStringLiteral("ROLLBACK"));
    return false;
}
