#include "asyncsqlquery.h"

#include "appexception.h"
#include "shared/handoff.h"
#include "statementcache.h"
#include "threadstorage.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

QVariant SqlResult::scalar() const
{
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().value(0);
}

SqlResult AsyncSQLQuery::run(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    SqlResult result;
    QSqlError error;
    const bool ok = StatementCache::run(db, sql, values, [&result](QSqlQuery &query) {
        while (query.next())
            result.rows.append(query.record());
        result.rowsAffected = query.numRowsAffected();
        result.lastInsertId = query.lastInsertId();
    }, &error);
    if (!ok)
        throw DBException(error);
    return result;
}

FutureChain<SqlResult> AsyncSQLQuery::exec(const QString &sql, const QVariantList &values)
{
    return dispatch(false, sql, values);
}

FutureChain<SqlResult> AsyncSQLQuery::logExec(const QString &sql, const QVariantList &values)
{
    return dispatch(true, sql, values);
}

FutureChain<SqlResult> AsyncSQLQuery::dispatch(bool logDb, const QString &sql, const QVariantList &values)
{
    auto body = [logDb, sql, values]() -> SqlResult {
        ThreadStorage *storage = ThreadStorage::instance();
        if (!storage)
            throw DBException(QSqlError(QStringLiteral("no connection registry"), {},
                                        QSqlError::ConnectionError));
        QSqlDatabase db = logDb ? storage->logDatabase() : storage->database();
        return run(db, sql, values);
    };

    auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QThreadPool *pool = QThreadPool::globalInstance();
        if (!pool) {
            QPromise<SqlResult> canceled;
            QFuture<SqlResult> f = canceled.future();
            canceled.start();
            canceled.future().cancel();
            canceled.finish();
            return f;
        }
        return poolRun(pool, body);
    }

    QPromise<SqlResult> promise;
    QFuture<SqlResult> future = promise.future();
    promise.start();
    try {
        promise.addResult(body());
    } catch (const QException &e) {
        promise.setException(e);
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return future;
}
