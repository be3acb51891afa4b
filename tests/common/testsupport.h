#pragma once

// Helpers shared by the core library's tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "sanitizers.h"
#include "shared/handoff.h"
#include "shared/threadstorage.h"

namespace testsupport {

// How many times longer the same work takes in this build than in the plain
// one: the sanitizer builds run every access through their own checks
// (ThreadSanitizer several times slower, AddressSanitizer about twice), and
// a loaded machine stretches that further. A wait bounded for the plain
// build is `paced` for the build it runs in.
constexpr int buildPace()
{
    return sanitizers::thread ? 6 : sanitizers::address ? 3 : 1;
}

constexpr int paced(int timeoutMs)
{
    return timeoutMs * buildPace();
}

// Waits, spinning the event loop, until the future has finished.
template<typename T>
bool waitForFinished(const QFuture<T> &future, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (!future.isFinished())
        return false;
    // What the task that finished it wrote is this thread's now.
    handOffTaken();
    return true;
}

// Turns a real event loop until `done` holds or `timeoutMs` has passed,
// looking every few milliseconds. QTest::qWaitFor naps 10 ms between turns:
// a large message between two sockets of this thread moves one socket buffer
// a turn, so the naps stretch it from milliseconds to seconds, and to tens
// of seconds on a loaded machine or in a sanitizer build.
inline bool loopUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start(5);
    loop.exec();
    return done();
}

// Inserts one row of named values with bound values; false (and a warning
// naming the table) on failure.
inline bool insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &row)
{
    QStringList names;
    QStringList marks;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        names << QStringLiteral("`%1`").arg(it.key());
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                  .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        q.addBindValue(it.value());
    if (!q.exec()) {
        qWarning("insert into %s failed: %s", qPrintable(table), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Holds every thread of the global pool until it goes; then waits until
// the pool has run all it was given, the work queued behind the hold too.
class PoolHold
{
public:
    PoolHold()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            (void)poolRun([this] {
                m_started.release();
                m_release.acquire();
            });
        }
    }
    ~PoolHold()
    {
        m_release.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    // Whether every thread has taken its hold.
    bool held() { return m_started.tryAcquire(m_threads, 30000); }

private:
    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
};

// A main database file in a temporary folder, opened as Qt's default
// connection and registered for the per-thread connections.
class TempDatabase
{
public:
    explicit TempDatabase(const QString &fileName = QStringLiteral("point.db"))
    {
        m_path = m_dir.filePath(fileName);
        if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
            QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setHostName(QStringLiteral("nevtora"));
        db.setDatabaseName(m_path);
        ThreadStorage::prepareConnection(db);
        db.open();
        ThreadStorage::applyPragmas(db);
        ThreadStorage::instance()->setDatabase(db);
    }

    ~TempDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }

    QString path() const { return m_path; }
    QString dirPath() const { return m_dir.path(); }
    QSqlDatabase db() const { return QSqlDatabase::database(); }

    // Runs a statement on the default connection; fails the test on error.
    bool exec(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql)) {
            qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    // The value of the first column of the first row of a query.
    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace testsupport
