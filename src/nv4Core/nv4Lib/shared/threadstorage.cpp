#include "threadstorage.h"

#include "statementcache.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <atomic>

namespace {
// A thread's own named connection. Destroyed with the thread (QThreadStorage
// deletes it when the thread ends), it closes the connection and takes its
// name out of Qt's registry: pool threads come and go (an idle one ends
// after 30 s), and a connection left behind would keep its SQLite handle,
// caches and schema for the rest of the run.
struct ThreadConnection
{
    QSqlDatabase db;

    ~ThreadConnection()
    {
        const QString name = db.connectionName();
        StatementCache::forget(name);
        db.close();
        db = QSqlDatabase();
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }
};

QThreadStorage<ThreadConnection *> storageDatabases;
QThreadStorage<ThreadConnection *> storageLogDatabases;

std::atomic<bool> g_destroyed{false};

QString threadKey()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 10);
}

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Points a closed connection at the file and opens it.
void openOn(QSqlDatabase &db, const QString &host, const QString &file)
{
    db.setHostName(host);
    db.setDatabaseName(file);
    ThreadStorage::prepareConnection(db);
    if (db.open())
        ThreadStorage::applyPragmas(db);
}

QSqlDatabase openNamed(const QString &name, const QString &host, const QString &file)
{
    QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    openOn(db, host, file);
    return db;
}

// The calling thread's connection of one kind, opened on first use under
// `name` and pointed again at the registered file when that has changed
// since (a later database service or log writer registers another file).
QSqlDatabase threadConnection(QThreadStorage<ThreadConnection *> &storage, const QString &name,
                              const QString &host, const QString &file)
{
    if (!storage.hasLocalData()) {
        auto *connection = new ThreadConnection{openNamed(name, host, file)};
        storage.setLocalData(connection);
        return connection->db;
    }
    QSqlDatabase &db = storage.localData()->db;
    if (db.databaseName() == file && db.hostName() == host)
        return db;
    StatementCache::forget(db.connectionName());
    db.close();
    openOn(db, host, file);
    return db;
}
} // namespace

ThreadStorage *ThreadStorage::instance()
{
    static ThreadStorage storage;
    if (g_destroyed.load())
        return nullptr;
    return &storage;
}

ThreadStorage::~ThreadStorage()
{
    g_destroyed.store(true);
}

void ThreadStorage::setDatabase(const QSqlDatabase &db)
{
    QMutexLocker lock(&m_mutex);
    m_hostName = db.hostName();
    m_dbName = db.databaseName();
}

void ThreadStorage::setLogDatabase(const QSqlDatabase &db)
{
    QMutexLocker lock(&m_mutex);
    m_logHostName = db.hostName();
    m_logDbName = db.databaseName();
}

QString ThreadStorage::databaseName() const
{
    QMutexLocker lock(&m_mutex);
    return m_dbName;
}

QString ThreadStorage::logDatabaseName() const
{
    QMutexLocker lock(&m_mutex);
    return m_logDbName;
}

QSqlDatabase ThreadStorage::database()
{
    if (isMainThread())
        return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), true);
    QMutexLocker lock(&m_mutex);
    const QString host = m_hostName;
    const QString file = m_dbName;
    lock.unlock();
    return threadConnection(storageDatabases, threadKey(), host, file);
}

QSqlDatabase ThreadStorage::logDatabase()
{
    QMutexLocker lock(&m_mutex);
    const QString host = m_logHostName;
    const QString file = m_logDbName;
    lock.unlock();
    return threadConnection(storageLogDatabases, QStringLiteral("log-") + threadKey(), host, file);
}

bool ThreadStorage::hasDatabase() const
{
    return storageDatabases.hasLocalData();
}

bool ThreadStorage::hasLogDatabase() const
{
    return storageLogDatabases.hasLocalData();
}

namespace {

// Created on first use; deleted while the application object is being
// destroyed (its replies and TLS backend still exist then), not by the
// static destructors after it.
QNetworkAccessManager *sharedManager = nullptr;

void deleteSharedManager()
{
    delete sharedManager;
    sharedManager = nullptr;
}

} // namespace

QNetworkAccessManager *ThreadStorage::qnam()
{
    if (!sharedManager) {
        sharedManager = new QNetworkAccessManager;
        qAddPostRoutine(deleteSharedManager);
    }
    return sharedManager;
}

void ThreadStorage::prepareConnection(QSqlDatabase &db)
{
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
}

namespace {

// Waits for a write lock held by another connection in short steps, up to
// the busy timeout. SQLite's own handler sleeps up to 100 ms at a time, so
// two writers that take turns (the received-change applier, the upload
// queue, a cook's command) would each wait tens of milliseconds for a lock
// freed after one; here a lock is taken within a millisecond of its release.
// The bound is the handler's argument.
int waitForLock(void *boundMs, int calls)
{
    thread_local QElapsedTimer waited;
    if (calls == 0)
        waited.start();
    if (waited.elapsed() >= qint64(reinterpret_cast<std::intptr_t>(boundMs)))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(calls < 20 ? 250 : 1000));
    return 1;
}

} // namespace

void ThreadStorage::applyPragmas(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(busyTimeoutMs));
    setLockWait(StatementCache::connectionHandle(db), busyTimeoutMs);
}

void ThreadStorage::setLockWait(sqlite3 *connection, int boundMs)
{
    if (connection)
        sqlite3_busy_handler(connection, &waitForLock,
                             reinterpret_cast<void *>(std::intptr_t(qMax(0, boundMs))));
}
