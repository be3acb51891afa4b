#include "logwriter.h"

#include "logmigration.h"
#include "services/logs/logger.h"
#include "shared/handoff.h"
#include "shared/statementcache.h"
#include "shared/threadstorage.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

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
// three quarters of maxBytes; then gives the freed pages back to the disk
// (when the file allows it) and resets the write-ahead log. True when
// records were deleted.
bool trimToCap(const QSqlDatabase &db, qint64 maxBytes)
{
    if (!db.isOpen())
        return false;
    qint64 used = usedBytes(db);
    if (used <= maxBytes)
        return false;
    const qint64 target = maxBytes / 4 * 3;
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
    if (trimmed) {
        // It frees one page per step, and a step that returns no columns
        // ends a Qt query: the whole statement runs through SQLite's own
        // call.
        if (sqlite3 *handle = StatementCache::connectionHandle(db))
            sqlite3_exec(handle, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
        execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return trimmed;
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
    QMutex mutex;
    QList<Record> pending;
    bool started = false;
    bool storing = false;
    qint64 maxBytes = LogWriter::defaultMaxBytes;
    // Records dropped and not yet counted in a stored record.
    int dropped = 0;
    std::vector<std::unique_ptr<LogMigration>> migrations;

    enum class Outcome { Stored, NoRoom, Failed };

    // Caller holds the mutex.
    void scheduleStore(const std::shared_ptr<State> &self);
    static void storeTask(const std::shared_ptr<State> &self);
    Outcome insert(const QSqlDatabase &db, const QList<Record> &batch) const;
    void applyMigrations(const QSqlDatabase &db) const;
    void ensureSchema(const QSqlDatabase &db) const;
};

void LogWriter::State::scheduleStore(const std::shared_ptr<State> &self)
{
    if (storing || !started || pending.isEmpty())
        return;
    storing = true;
    // Started through poolRun (not a bare QThreadPool::start) so that the
    // ThreadSanitizer build knows the hand-over of `self` to the pool.
    (void)poolRun([self] { storeTask(self); });
}

void LogWriter::State::storeTask(const std::shared_ptr<State> &self)
{
    t_inStoreTask = true;
    QList<Record> batch;
    {
        QMutexLocker lock(&self->mutex);
        const qsizetype n = qMin<qsizetype>(self->pending.size(), storeBatchSize);
        batch = self->pending.mid(0, n);
        self->pending.remove(0, n);
    }
    if (!batch.isEmpty()) {
        int dropped = 0;
        qint64 maxBytes = 0;
        {
            QMutexLocker lock(&self->mutex);
            dropped = self->dropped;
            maxBytes = self->maxBytes;
        }
        // The records dropped before are counted in a record stored with
        // these, in the same transaction.
        QList<Record> records;
        if (dropped > 0) {
            records.reserve(batch.size() + 1);
            records.append(Record{batch.front().timestamp, 2,
                                  QStringLiteral("[LOGS] op=store status=dropped count=%1").arg(dropped),
                                  QStringLiteral("logwriter.cpp"), QStringLiteral("storeTask"), __LINE__});
        }
        records.append(batch);
        const QSqlDatabase db = logConnection();
        Outcome outcome = self->insert(db, records);
        if (outcome == Outcome::Failed) {
            self->ensureSchema(db);
            outcome = self->insert(db, records);
        }
        {
            QMutexLocker lock(&self->mutex);
            if (outcome == Outcome::Stored)
                self->dropped -= dropped;
            else
                self->dropped += int(batch.size());
        }
        if (outcome == Outcome::Stored)
            trimToCap(db, maxBytes);
    }
    {
        QMutexLocker lock(&self->mutex);
        self->storing = false;
        self->scheduleStore(self);
    }
    t_inStoreTask = false;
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
{
    m_state->migrations.push_back(std::make_unique<InitLogMigration>());
}

LogWriter::~LogWriter()
{
    // A store task still running keeps the shared state alive; the main
    // connection goes with the writer.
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

void LogWriter::start()
{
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
    ThreadStorage::prepareConnection(m_db);
    if (m_db.open())
        applyLogPragmas(m_db);

    // A database left above the cap (by an earlier run, or a smaller cap)
    // loses its oldest records first.
    trimToCap(m_db, maxBytes());
    // Compacting rewrites the whole file: once per run, not on every restart
    // of the log service. It also lets the pages that later trims free be
    // given back to the disk.
    if (!m_vacuumed && m_db.isOpen()) {
        execSql(m_db, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
        execSql(m_db, QStringLiteral("VACUUM"));
        execSql(m_db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        m_vacuumed = true;
    }

    m_state->ensureSchema(m_db);

    QMutexLocker lock(&m_state->mutex);
    m_state->started = true;
    m_state->scheduleStore(m_state);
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
    if (!isStarted())
        return QtFuture::makeReadyFuture(SqlResult());
    return poolRun([limit]() -> SqlResult {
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
    return poolRun([ids]() {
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
