#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace Kkt {

// Calls `done` with the finished future on `context`'s thread, whatever the
// future ended with (a result, an exception, a cancellation); dropped when
// `context` goes first.
template<typename T, typename Done>
void whenDone(const QFuture<T> &future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done]() mutable {
        const QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        done(finished);
    });
    watcher->setFuture(future);
}

} // namespace Kkt
