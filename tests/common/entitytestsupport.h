#pragma once

// Helpers for the tests of the records and the entity repository.

#include <QFuture>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

namespace entitytest {

// Waits for a void future and tells how it ended: an empty text on success,
// the DBException's description on failure, "timeout", "canceled" or
// "other exception".
inline QString outcome(QFuture<void> future, int timeoutMs = 10000)
{
    if (!testsupport::waitForFinished(future, timeoutMs))
        return QStringLiteral("timeout");
    try {
        future.waitForFinished();  // rethrows a stored exception
    } catch (const DBException &e) {
        return QStringLiteral("DBException: ") + e.description();
    } catch (...) {
        return QStringLiteral("other exception");
    }
    return future.isCanceled() ? QStringLiteral("canceled") : QString();
}

// The rows of a query on the calling thread's default connection.
inline QList<QSqlRecord> rows(const QString &sql)
{
    return AsyncSQLQuery::run(QSqlDatabase::database(), sql).rows;
}

} // namespace entitytest
