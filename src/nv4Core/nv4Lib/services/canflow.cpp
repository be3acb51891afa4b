/*
 * Holds one rights request and delivers its answer through a promise or a script callback,
 * depending on the constructor used. check() only reads an access text; grant(), deny() and
 * cancel() settle the request. They set the done flag before touching the promise or callback, so
 * an answer given again from inside either returns at once.
 */
#include "canflow.h"

#include "shared/appexception.h"

CanFlow::CanFlow(const QString &action, int index, QJSValue callback)
    : action(action)
    , callback(std::move(callback))
    , index(index)
{
}

CanFlow::CanFlow(const QString &action, int index, QPromise<void> *promise)
    : action(action)
    , promise(promise)
    , index(index)
{
    if (this->promise)
        this->promise->start();
}

CanFlow::~CanFlow()
{
    if (promise && !done)
        promise->future().cancel();
    // An unfinished promise finishes (cancelled) when it is destroyed.
    promise.reset();
}

int CanFlow::check(const QString &access) const
{
    // With the text "ai", index 0 grants, index 1 asks and index 2 denies.
    if (index < 0 || index >= access.size())
        return Deny;
    const QChar letter = access.at(index);
    if (letter == QLatin1Char('a'))
        return Grant;
    if (letter == QLatin1Char('i'))
        return Ask;
    return Deny;
}

void CanFlow::grant()
{
    if (done)
        return;
    done = true;
    granted = true;
    if (promise)
        promise->finish();
    if (callback.isCallable())
        callback.call({QJSValue(false)});
}

void CanFlow::deny()
{
    if (done)
        return;
    done = true;
    if (promise) {
        // The exception has to be stored before finish(), as a finished promise takes no more.
        promise->setException(AppException());
        promise->finish();
    }
}

void CanFlow::cancel()
{
    if (done)
        return;
    done = true;
    if (promise) {
        promise->future().cancel();
        promise->finish();
    }
}

QFuture<void> CanFlow::future() const
{
    return promise ? promise->future() : QFuture<void>();
}
