#include "sqltransaction.h"

#include "appexception.h"
#include "services/logs/logger.h"
#include "statementcache.h"
#include "threadstorage.h"

#include <QHash>
#include <QList>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Runs a statement of the transaction; false with its error on failure.
bool execute(const QSqlDatabase &db, const QString &sql, QSqlError *error)
{
    return StatementCache::run(db, sql, {}, {}, error);
}

// The tasks waiting for the commit of the transaction open on each SQLite
// connection of this thread (every thread has connections of its own).
thread_local QHash<sqlite3 *, QList<std::function<void()>>> t_afterCommit;

void dropTasks(sqlite3 *connection)
{
    if (connection)
        t_afterCommit.remove(connection);
}

// SQLite's rollback hook: every rollback of a whole transaction, also one
// that SQLite makes by itself (a failed COMMIT, an I/O error or a full disk
// in the middle of a statement). It runs inside the statement that rolls
// back, on this thread, and only forgets.
void onRollback(void *connection)
{
    dropTasks(static_cast<sqlite3 *>(connection));
}

} // namespace

SqlTransaction::SqlTransaction()
    : m_db(ThreadStorage::instance()->database())
{
}

SqlTransaction::SqlTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
}

SqlTransaction::~SqlTransaction()
{
    if (m_active)
        rollback();
}

namespace {
// The connections waiting in begin(). Standard (pthread) locks: the wait
// below releases and takes the lock inside the library that provides it,
// which the thread sanitizer must see.
struct Waiting
{
    std::mutex lock;
    std::condition_variable none;
    int count = 0;
};

Waiting &waiting()
{
    static Waiting w;
    return w;
}

// Counts the calling connection among the waiting ones while it lives.
class WaitingWriter
{
public:
    WaitingWriter()
    {
        const std::lock_guard locker(waiting().lock);
        ++waiting().count;
    }
    ~WaitingWriter()
    {
        const std::lock_guard locker(waiting().lock);
        if (--waiting().count == 0)
            waiting().none.notify_all();
    }
    WaitingWriter(const WaitingWriter &) = delete;
    WaitingWriter &operator=(const WaitingWriter &) = delete;
};
} // namespace

int SqlTransaction::waitingWriters()
{
    const std::lock_guard locker(waiting().lock);
    return waiting().count;
}

bool SqlTransaction::waitForNoWaitingWriters(int maxMs)
{
    std::unique_lock locker(waiting().lock);
    return waiting().none.wait_for(locker, std::chrono::milliseconds(std::max(0, maxMs)),
                                   [] { return waiting().count == 0; });
}

void SqlTransaction::begin()
{
    QSqlError e;
    bool begun = false;
    {
        const WaitingWriter counted;
        begun = execute(m_db, QStringLiteral("BEGIN IMMEDIATE"), &e);
    }
    if (!begun) {
        throw DBException(QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError,
                                    e.nativeErrorCode()));
    }
    m_active = true;
    // No transaction was open: whatever is still kept belonged to one that
    // ended unseen.
    dropTasks(StatementCache::connectionHandle(m_db));
}

void SqlTransaction::commit()
{
    QSqlError e;
    sqlite3 *connection = StatementCache::connectionHandle(m_db);
    if (!execute(m_db, QStringLiteral("COMMIT"), &e)) {
        // SQLite has rolled back already, unless the COMMIT could not start
        // (busy): either way nothing of the transaction is stored.
        rollback();
        throw DBException(QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError,
                                    e.nativeErrorCode()));
    }
    m_active = false;
    if (!connection)
        return;
    // The transaction is stored: nothing past this point may report it as
    // failed.
    const QList<std::function<void()>> tasks = t_afterCommit.take(connection);
    for (const std::function<void()> &task : tasks) {
        try {
            task();
        } catch (...) {
            NV_LOG_CRITICAL("[DB] op=afterCommit status=error msg=\"a task after a commit failed\"");
        }
    }
}

void SqlTransaction::rollback()
{
    if (isOpen(m_db)) {
        QSqlError ignored;
        execute(m_db, QStringLiteral("ROLLBACK"), &ignored);
    }
    m_active = false;
    dropTasks(StatementCache::connectionHandle(m_db));
}

bool SqlTransaction::isOpen(const QSqlDatabase &db)
{
    sqlite3 *h = StatementCache::connectionHandle(db);
    return h && sqlite3_get_autocommit(h) == 0;
}

bool SqlTransaction::afterCommit(const QSqlDatabase &db, std::function<void()> task)
{
    sqlite3 *connection = StatementCache::connectionHandle(db);
    if (!connection || sqlite3_get_autocommit(connection) != 0)
        return false;
    sqlite3_rollback_hook(connection, &onRollback, connection);
    t_afterCommit[connection].append(std::move(task));
    return true;
}
