#pragma once

// Small pieces shared by the flows whose body runs on the global thread pool:
// starting the body, reading present argument keys, waiting for nested
// futures and turning an exception into the result list.

#include <QDateTime>
#include <QFuture>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "shared/appexception.h"

namespace FlowBody {

using Result = QList<QJSValue>;

// Runs the body on the global thread pool and returns its future at once.
// Without a global pool the future is cancelled and finished at once.
template<typename Body>
QFuture<Result> runOnPool(Body body)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool) {
        QFutureInterface<Result> cancelled;
        cancelled.reportStarted();
        cancelled.reportCanceled();
        cancelled.reportFinished();
        return cancelled.future();
    }
    return QtConcurrent::run(pool, std::move(body));
}

// Waits for a nested future on the worker thread; its exception, if any, is
// rethrown here.
inline void await(QFuture<void> future)
{
    future.waitForFinished();
}

template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// The answer of a failed body: [message, description].
inline Result failure(const AppException &e)
{
    return Result{QJSValue(e.message()), QJSValue(e.description())};
}

// The answers [false] and [true].
inline Result flag(bool value)
{
    return Result{QJSValue(value)};
}

// A present key converted through QVariant (a JSON null gives 0 or an empty
// text); an absent key gives the fallback.
inline int argInt(const QJsonObject &args, const QString &key, int fallback)
{
    return args.contains(key) ? args.value(key).toVariant().toInt() : fallback;
}

inline qint64 argInt64(const QJsonObject &args, const QString &key, qint64 fallback)
{
    return args.contains(key) ? args.value(key).toVariant().toLongLong() : fallback;
}

inline QString argString(const QJsonObject &args, const QString &key, const QString &fallback)
{
    return args.contains(key) ? args.value(key).toVariant().toString() : fallback;
}

// A present key that is not an array gives an empty array.
inline QJsonArray argArray(const QJsonObject &args, const QString &key)
{
    return args.value(key).toArray();
}

// A new record uuid: random, as text without braces.
inline QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The current time in Unix seconds.
inline qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace FlowBody
