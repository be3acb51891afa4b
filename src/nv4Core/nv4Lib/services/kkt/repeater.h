#pragma once

#include <QFuture>
#include <QPromise>
#include <QSharedPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <type_traits>

#include "kkt/shared/appexception.h"
#include "shared/appexception.h"
#include "shared/futurechain.h"

// Runs an asynchronous operation again while it fails with an error of type
// E (a database error, say), up to `count` attempts (at least one) `delay` ms
// apart, and gives one future for the whole run.
//
// The first attempt starts at the calling thread's next event-loop turn; each
// next one on a timer armed in the thread that finished the failed attempt's
// future, so `fn` must finish its futures on a thread with an event loop.
// Any other failure (of either exception family, or anything else) ends the
// run at once with that failure.
class Repeater
{
public:
    template<typename T, typename E>
    static QFuture<T> repeat(std::function<QFuture<T>()> fn, int count, int delay)
    {
        const auto run = QSharedPointer<Run<T, E>>::create(std::move(fn), count, delay);
        run->promise.start();
        QFuture<T> future = run->promise.future();
        QTimer::singleShot(0, [run] { Run<T, E>::attempt(run); });
        return future;
    }

private:
    // Timers of 2 s and more may be coarse; shorter ones are precise.
    static constexpr int coarseFromMs = 2000;

    template<typename T, typename E>
    struct Run
    {
        Run(std::function<QFuture<T>()> fn, int count, int delay)
            : fn(std::move(fn))
            , count(count)
            , delay(delay)
        {
        }

        std::function<QFuture<T>()> fn;
        int count;
        int delay;
        int attempts = 0;
        QPromise<T> promise;

        static void attempt(const QSharedPointer<Run> &run)
        {
            ++run->attempts;
            QFuture<T> future;
            try {
                future = run->fn();
            } catch (...) {
                run->fail(std::current_exception());
                return;
            }
            chain(future).then([run](QFuture<T> done) { run->settle(run, done); })
                .onCanceled([run] {
                    if (!run->promise.future().isFinished()) {
                        run->promise.future().cancel();
                        run->promise.finish();
                    }
                });
        }

        void settle(const QSharedPointer<Run> &self, QFuture<T> &done)
        {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.waitForFinished();
                } else {
                    promise.addResult(done.result());
                }
                promise.finish();
            } catch (const E &e) {
                if (attempts >= count) {
                    promise.setException(e);
                    promise.finish();
                    return;
                }
                QTimer::singleShot(delay, delay >= coarseFromMs ? Qt::CoarseTimer : Qt::PreciseTimer,
                                   [self] { attempt(self); });
            } catch (...) {
                fail(std::current_exception());
            }
        }

        void fail(std::exception_ptr error)
        {
            promise.setException(error);
            promise.finish();
        }
    };
};
