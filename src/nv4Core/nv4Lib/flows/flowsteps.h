#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <QHash>

#include <limits>
#include <utility>

#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/localclock.h"

// Small steps shared by the command flows.
namespace FlowSteps {

using Result = QList<QJSValue>;

// The result of a future; on a worker thread the services' futures have
// already finished, so this does not block. A failure is rethrown here.
template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

inline void await(QFuture<void> future)
{
    future.waitForFinished();
}

// A flow's user text (translation context "QObject").
inline QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// [message, description] of a failure.
inline Result failure(const AppException &e)
{
    return {QJSValue(e.message()), QJSValue(e.description())};
}

// An already finished future holding the result list as one value
// (makeReadyFuture would take a list for a series of results).
inline QFuture<Result> ready(const Result &result)
{
    QPromise<Result> promise;
    promise.start();
    promise.addResult(result);
    promise.finish();
    return promise.future();
}

// Upserts a changed record and queues it in the outbox, each awaited; a
// failure of either is rethrown.
template<typename T>
void storeAndQueue(SyncModel &outbox, const T &record)
{
    await(EntityRepo::insert(record));
    await(outbox.insert(record));
}

// The same for a list, in one statement each; an empty list does nothing.
template<typename T>
void storeAndQueueAll(SyncModel &outbox, const QList<T> &records)
{
    if (records.isEmpty())
        return;
    await(EntityRepo::insert(records));
    await(outbox.insert(records));
}

// The updated_at of the rows of `table` (a name of the program's own) that
// hold these uuids, by uuid; a uuid the table does not hold is absent. Read
// on the calling thread's connection, inside the flow's transaction.
QHash<QString, qint64> storedTimes(const QString &table, const QList<QString> &uuids);

// Stamps the rows a flow is about to write: a row whose record is stored
// is a change of it and takes changeStamp(the stored updated_at, now), so
// that it supersedes that record on every terminal and on the server
// whatever this terminal's clock says; a new row keeps its own stamp.
template<typename T>
void stampChanges(QList<T> &rows, qint64 now)
{
    if (rows.isEmpty())
        return;
    QList<QString> uuids;
    uuids.reserve(rows.size());
    for (const T &row : std::as_const(rows))
        uuids.append(row.uuid);
    const QHash<QString, qint64> stored = storedTimes(T::staticTableName, uuids);
    for (T &row : rows) {
        const auto found = stored.constFind(row.uuid);
        if (found != stored.constEnd())
            row.updated_at = changeStamp(found.value(), now);
    }
}

template<typename T>
void stampChange(T &row, qint64 now)
{
    QList<T> one{row};
    stampChanges(one, now);
    row = one.first();
}

// The answers [false] and [true].
inline Result flag(bool value)
{
    return Result{QJSValue(value)};
}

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
    return poolRun(pool, std::move(body));
}

// Arguments: a present key is converted through QVariant whatever its JSON
// kind (null gives 0, false or the empty text); only an absent key takes the
// fallback.
inline int argInt(const QJsonObject &args, const QString &key, int fallback = 0)
{
    return args.contains(key) ? args.value(key).toVariant().toInt() : fallback;
}

inline qint64 argInt64(const QJsonObject &args, const QString &key, qint64 fallback = 0)
{
    return args.contains(key) ? args.value(key).toVariant().toLongLong() : fallback;
}

inline double argDouble(const QJsonObject &args, const QString &key, double fallback = 0)
{
    return args.contains(key) ? args.value(key).toVariant().toDouble() : fallback;
}

inline bool argBool(const QJsonObject &args, const QString &key, bool fallback = false)
{
    return args.contains(key) ? args.value(key).toVariant().toBool() : fallback;
}

inline QString argString(const QJsonObject &args, const QString &key, const QString &fallback = QString())
{
    return args.contains(key) ? args.value(key).toVariant().toString() : fallback;
}

// An optional record identity: an absent key or an empty text both take the
// fallback, so that no record is ever stored under an empty uuid.
inline QString argUuid(const QJsonObject &args, const QString &key, const QString &fallback)
{
    const QString value = argString(args, key);
    return value.isEmpty() ? fallback : value;
}

// Arguments read by their JSON kind alone, for the flows that take nothing
// else: a whole number that fits the type (a fraction, a number out of range,
// another kind or an absent key gives 0); a JSON string (else the empty
// text); a JSON number (else 0); the JSON true (anything else is false).
template<typename Int>
Int wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The bounds as doubles: the upper one is 2^(bits-1), just past the range.
    const double lowest = double(std::numeric_limits<Int>::min());
    const double pastHighest = -lowest;
    if (!(d >= lowest && d < pastHighest) || d != double(qint64(d)))
        return 0;
    return Int(qint64(d));
}

inline int argWhole(const QJsonObject &args, const QString &key)
{
    return wholeNumber<int>(args.value(key));
}

inline qint64 argWhole64(const QJsonObject &args, const QString &key)
{
    return wholeNumber<qint64>(args.value(key));
}

inline QString argText(const QJsonObject &args, const QString &key)
{
    return args.value(key).toString();
}

inline double argNumber(const QJsonObject &args, const QString &key)
{
    return args.value(key).toDouble();
}

inline bool argTrue(const QJsonObject &args, const QString &key)
{
    return args.value(key).toBool();
}

// An object or an array: another kind of value, or none, gives an empty one.
inline QJsonObject argObject(const QJsonObject &args, const QString &key)
{
    return args.value(key).toObject();
}

inline QJsonArray argArray(const QJsonObject &args, const QString &key)
{
    return args.value(key).toArray();
}

// A new record identity: a random uuid as text without braces.
inline QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace FlowSteps
