#pragma once

#include "shared/appexception.h"

#include <QFuture>
#include <QPromise>
#include <QString>

// What a service of a subsystem that is not built yet answers where its
// caller relies on a result: a failure, never a made-up success.
namespace Unavailable {

// message(): "Операция недоступна"; description(): the operation's name.
TextException error(const QString &operation);

// An already finished future that fails with error(operation).
template<typename T>
QFuture<T> future(const QString &operation)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error(operation));
    promise.finish();
    return promise.future();
}

} // namespace Unavailable
