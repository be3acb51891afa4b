#pragma once

// Small pieces the receipt-item flows share: reading their arguments, new
// identities, the clock and waiting for futures on the flow's pool thread.

#include <QDateTime>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cmath>
#include <limits>

namespace ItemFlow {

// A present key is converted through QVariant whatever its JSON kind (null
// gives 0, false or the empty text); only an absent key takes the default.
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

// An object or an array: another kind of value, or none, gives an empty one.
inline QJsonObject argObject(const QJsonObject &args, const QString &key)
{
    return args.value(key).toObject();
}

inline QJsonArray argArray(const QJsonObject &args, const QString &key)
{
    return args.value(key).toArray();
}

// The elements of an array of uuids as texts, in order.
inline QList<QString> uuidList(const QJsonArray &array)
{
    QList<QString> uuids;
    uuids.reserve(array.size());
    for (const QJsonValue &v : array)
        uuids.append(v.toString());
    return uuids;
}

// A new record identity: a random uuid as text without braces.
inline QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The current time in Unix seconds.
inline qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A double truncated toward zero to whole kopecks (a value that is not a
// number, or out of range, gives 0).
inline qint64 truncKopecks(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return static_cast<qint64>(std::trunc(value));
}

// Waits for a future started on this pool thread (it has already finished
// there) and gives its result; a failure stored in it is thrown here.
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

} // namespace ItemFlow

class BusinessAccessService;

namespace ItemFlow {

// Asks the business rules whether the selected order may be changed; when
// not, throws a TextException with `message` and the rule's own text as the
// description.
void checkEditOrder(const BusinessAccessService *rules, const QString &message);

} // namespace ItemFlow
