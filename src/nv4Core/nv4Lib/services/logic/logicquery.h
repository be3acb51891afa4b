#pragma once

// The one way the query objects of the logic service read the database.
//
// A query object is a small value bound to one key; each of its methods runs
// exactly one SQL statement and answers with a future holding one result: a
// record, a list of records or a single value. Every value reaches SQLite as a
// bound parameter; the statement texts are the program's own constants.
//
// Threads: called on the GUI thread, the statement and the mapping of its rows
// run together on one thread of the global pool and the future finishes
// later; called on any other thread (flow bodies, appliers of received rows),
// both run at once on the calling thread's own connection, inside any
// transaction open there, and the returned future has already finished. The
// rows are always mapped on the thread that ran the statement (a GUI-thread
// caller that blocks in result() before the pool has started the task may
// have Qt run statement and mapping inline on the GUI thread; both still
// run together).
//
// Failures: a statement that cannot be prepared or run finishes the future
// with its DBException and the mapping does not run. Finding nothing is no
// failure: a default record (isValid() false), an empty list, or the fallback
// value that the method names.

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

#include "entities/baseentity.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"

namespace LogicQuery {

// The values as they are bound: a text is always bound as text, so that a
// key given as a null QString matches the empty text as an empty key does
// (the SQL driver would bind a null QString as NULL, which matches nothing).
inline QVariantList boundValues(const QVariantList &values)
{
    QVariantList out = values;
    for (QVariant &v : out) {
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString().isNull())
            v = QVariant(QStringLiteral(""));
    }
    return out;
}

// Runs one statement and maps its rows with `map` (SqlResult -> T) on the
// thread that ran the statement.
template<typename Map>
auto select(const QString &sql, const QVariantList &rawValues, Map map)
    -> QFuture<std::invoke_result_t<Map, const SqlResult &>>
{
    using T = std::invoke_result_t<Map, const SqlResult &>;
    const QVariantList values = boundValues(rawValues);
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // On a pool thread AsyncSQLQuery runs at once on that thread's own
        // connection; result() rethrows its DBException into the task,
        // which finishes the returned future with it.
        return poolRun([sql, values, map]() -> T {
            const SqlResult rows = AsyncSQLQuery::exec(sql, values).result();
            return map(rows);
        });
    }
    return chain(AsyncSQLQuery::exec(sql, values)).then(QtFuture::Launch::Sync, map);
}

// A record of type R filled from a row by its fromRow.
template<typename R>
R fromRow(const QSqlRecord &row)
{
    R record;
    record.fromRow(row);
    return record;
}

// The first row as a record; a default record when there is no row.
template<typename R>
QFuture<R> one(const QString &sql, const QVariantList &values = {})
{
    return select(sql, values, [](const SqlResult &result) -> R {
        return result.isEmpty() ? R() : fromRow<R>(result.at(0));
    });
}

// Every row as a record, in the order of the result.
template<typename R>
QFuture<QList<R>> list(const QString &sql, const QVariantList &values = {})
{
    return select(sql, values, [](const SqlResult &result) {
        QList<R> records;
        records.reserve(result.size());
        for (const QSqlRecord &row : result)
            records.append(fromRow<R>(row));
        return records;
    });
}

// The named column of the first row as an integer (NULL or not a number
// gives 0) plus `add`; `fallback` when there is no row.
inline QFuture<int> intValue(const QString &sql, const QVariantList &values, const QString &column,
                             int fallback = 0, int add = 0)
{
    return select(sql, values, [column, fallback, add](const SqlResult &result) {
        if (result.isEmpty())
            return fallback;
        return BaseEntity::rowField(result.at(0), column).toInt() + add;
    });
}

// The named column of the first row as text (NULL gives the empty text);
// `fallback` when there is no row.
inline QFuture<QString> textValue(const QString &sql, const QVariantList &values, const QString &column,
                                  const QString &fallback = {})
{
    return select(sql, values, [column, fallback](const SqlResult &result) {
        if (result.isEmpty())
            return fallback;
        return BaseEntity::rowField(result.at(0), column).toString();
    });
}

// How a flag is read from the first row's column.
enum class Flag {
    CountAboveZero,  // the column as an integer is above 0
    CountIsZero,     // the column as an integer equals 0
    Bool,            // the column converted to bool
};

// A flag from the first row's column; false when there is no row.
inline QFuture<bool> flagValue(const QString &sql, const QVariantList &values, const QString &column,
                               Flag rule)
{
    return select(sql, values, [column, rule](const SqlResult &result) {
        if (result.isEmpty())
            return false;
        const QVariant v = BaseEntity::rowField(result.at(0), column);
        switch (rule) {
        case Flag::CountAboveZero:
            return v.toInt() > 0;
        case Flag::CountIsZero:
            return v.toInt() == 0;
        case Flag::Bool:
            return v.toBool();
        }
        return false;
    });
}

// The named column of every row, converted to T (int or QString).
template<typename T>
QFuture<QList<T>> column(const QString &sql, const QVariantList &values, const QString &name)
{
    return select(sql, values, [name](const SqlResult &result) {
        QList<T> out;
        out.reserve(result.size());
        for (const QSqlRecord &row : result) {
            const QVariant v = BaseEntity::rowField(row, name);
            if constexpr (std::is_same_v<T, int>)
                out.append(v.toInt());
            else
                out.append(v.toString());
        }
        return out;
    });
}

// "?, ?, ?": one placeholder per value of a list (empty for none).
inline QString placeholders(qsizetype n)
{
    QString text;
    for (qsizetype i = 0; i < n; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

} // namespace LogicQuery
