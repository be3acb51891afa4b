#pragma once

#include <QFuture>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "shared/futurechain.h"

// The rows of one executed statement, read on the thread that ran it.
struct SqlResult
{
    QList<QSqlRecord> rows;
    int rowsAffected = -1;
    QVariant lastInsertId;

    bool isEmpty() const { return rows.isEmpty(); }
    qsizetype size() const { return rows.size(); }
    const QSqlRecord &at(qsizetype i) const { return rows.at(i); }
    QList<QSqlRecord>::const_iterator begin() const { return rows.cbegin(); }
    QList<QSqlRecord>::const_iterator end() const { return rows.cend(); }
    // The value of the first column of the first row, or an invalid variant.
    QVariant scalar() const;
};
Q_DECLARE_METATYPE(SqlResult)

// Runs one SQL statement with bound values. Called on the GUI thread the
// statement runs on the global thread pool and the future finishes later;
// called on any other thread it runs at once on that thread's connection
// (inside any transaction open there) and the future is already finished.
// Failures arrive in the future as DBException.
class AsyncSQLQuery
{
public:
    AsyncSQLQuery() = default;

    static FutureChain<SqlResult> exec(const QString &sql, const QVariantList &values = {});
    static FutureChain<SqlResult> logExec(const QString &sql, const QVariantList &values = {});

    // Runs the statement at once on the given connection. Throws DBException.
    static SqlResult run(QSqlDatabase db, const QString &sql, const QVariantList &values = {});

private:
    static FutureChain<SqlResult> dispatch(bool logDb, const QString &sql, const QVariantList &values);
};
