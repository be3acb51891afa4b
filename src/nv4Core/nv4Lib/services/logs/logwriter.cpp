#include "logwriter.h"

#include "logmigration.h"
#include "shared/handoff.h"
#include "shared/threadstorage.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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
            ThreadStorage::applyPragmas(db);
    }
    return db;
}

bool execSql(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql);
}
} // namespace

struct LogWriter::State
{
    QMutex mutex;
    QList<Record> pending;
    bool started = false;
    bool storing = false;
    std::vector<std::unique_ptr<LogMigration>> migrations;

    // Caller holds the mutex.
    void scheduleStore(const std::shared_ptr<State> &self);
    static void storeTask(const std::shared_ptr<State> &self);
    bool insert(const QSqlDatabase &db, const QList<Record> &batch) const;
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
        const QSqlDatabase db = logConnection();
        if (!self->insert(db, batch)) {
            self->ensureSchema(db);
            self->insert(db, batch);
        }
    }
    {
        QMutexLocker lock(&self->mutex);
        self->storing = false;
        self->scheduleStore(self);
    }
    t_inStoreTask = false;
}

bool LogWriter::State::insert(const QSqlDatabase &db, const QList<Record> &batch) const
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (!q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line,function, "
                                  "is_sync) VALUES (?, ?, ?, ?, ?, ?, 0)"))) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    for (const Record &r : batch) {
        q.addBindValue(r.timestamp);
        q.addBindValue(r.level);
        q.addBindValue(r.message);
        q.addBindValue(r.file);
        q.addBindValue(r.line);
        q.addBindValue(r.function);
        if (!q.exec()) {
            q.finish();
            execSql(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    q.finish();
    if (!execSql(db, QStringLiteral("COMMIT"))) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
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
        ThreadStorage::applyPragmas(m_db);

    // Compacting rewrites the whole file: once per run, not on every restart
    // of the log service.
    if (!m_vacuumed && m_db.isOpen()) {
        execSql(m_db, QStringLiteral("VACUUM"));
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
                  std::move(str),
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
