#include "sqltransaction.h"

#include "appexception.h"
#include "threadstorage.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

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

void SqlTransaction::begin()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        QSqlError e = q.lastError();
        throw DBException(QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError,
                                    e.nativeErrorCode()));
    }
    m_active = true;
}

void SqlTransaction::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        QSqlError e = q.lastError();
        rollback();
        throw DBException(QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError,
                                    e.nativeErrorCode()));
    }
    m_active = false;
}

void SqlTransaction::rollback()
{
    if (isOpen(m_db)) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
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
