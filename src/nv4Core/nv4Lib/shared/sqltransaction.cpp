#include "sqltransaction.h"

#include "appexception.h"
#include "statementcache.h"
#include "threadstorage.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QWaitCondition>

#include <sqlite3.h>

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
// Runs a statement of the transaction; false with its error on failure.
bool execute(const QSqlDatabase &db, const QString &sql, QSqlError *error)
{
    return StatementCache::run(db, sql, {}, {}, error);
}

// The connections waiting in begin().
struct Waiting
{
    QMutex lock;
    QWaitCondition none;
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
        QMutexLocker locker(&waiting().lock);
        ++waiting().count;
    }
    ~WaitingWriter()
    {
        QMutexLocker locker(&waiting().lock);
        if (--waiting().count == 0)
            waiting().none.wakeAll();
    }
    WaitingWriter(const WaitingWriter &) = delete;
    WaitingWriter &operator=(const WaitingWriter &) = delete;
};
} // namespace

int SqlTransaction::waitingWriters()
{
    QMutexLocker locker(&waiting().lock);
    return waiting().count;
}

bool SqlTransaction::waitForNoWaitingWriters(int maxMs)
{
    QDeadlineTimer deadline(maxMs);
    QMutexLocker locker(&waiting().lock);
    while (waiting().count > 0) {
        if (!waiting().none.wait(&waiting().lock, deadline))
            return waiting().count == 0;
    }
    return true;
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
}

void SqlTransaction::commit()
{
    QSqlError e;
    if (!execute(m_db, QStringLiteral("COMMIT"), &e)) {
        rollback();
        throw DBException(QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError,
                                    e.nativeErrorCode()));
    }
    m_active = false;
}

void SqlTransaction::rollback()
{
    if (isOpen(m_db)) {
        QSqlError ignored;
        execute(m_db, QStringLiteral("ROLLBACK"), &ignored);
    }
    m_active = false;
}

bool SqlTransaction::isOpen(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    auto *h = *static_cast<sqlite3 *const *>(handle.data());
    return h && sqlite3_get_autocommit(h) == 0;
}
