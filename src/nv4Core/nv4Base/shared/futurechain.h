#pragma once

#include <QFuture>
#include <QFutureInterface>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "handoffcore.h"

// Continuations that hold when the future finishes on another thread while
// they are being attached.
//
// Qt 6.4 finishes a future in two steps: it marks the future finished, then
// runs the continuation the future holds. A continuation attached between
// the two steps (QFuture::then, onFailed, onCanceled, unwrap) runs at once on
// the attaching thread, is stored in the future all the same, and the
// finishing thread runs it a second time when it takes its second step. Qt's
// continuation gave its promise away in the first run and crashes in the
// second (a SIGSEGV in QFutureInterfaceBase::reportStarted on the thread that
// finished the future). A pool task that ends while its caller is still
// chaining onto it is enough, and any link of a chain can meet it.
//
// whenFinished() attaches a continuation of our own that runs once however
// often Qt calls it, and FutureChain<T> builds then/onFailed/onCanceled/
// unwrap on it with Qt's meaning:
//
//     chain(AsyncSQLQuery::exec(sql))
//         .then([](const SqlResult &rows) { ... })
//         .onFailed([](const AppException &e) { ... });
//
// A FutureChain<T> is a QFuture<T> (it converts to one, and waits, results
// and cancel are the future's own); only the continuations are replaced, and
// each one returns a FutureChain again, so a whole chain is safe once its
// first future is wrapped. Where a continuation runs is as with Qt: on the
// thread that finished the parent (at once when it has finished already), on
// the context's thread for the variants taking a context, on the global pool
// for QtFuture::Launch::Async.

template<typename T>
class FutureChain;

namespace FutureChainDetail {

// Reaches the continuation slot of a future's shared state.
class Hook : public QFutureInterfaceBase
{
public:
    explicit Hook(const QFutureInterfaceBase &base)
        : QFutureInterfaceBase(base)
    {}
    void attach(std::function<void(const QFutureInterfaceBase &)> continuation)
    {
        setContinuation(std::move(continuation));
    }
};

template<typename T>
struct IsFuture : std::false_type
{};
template<typename T>
struct IsFuture<QFuture<T>> : std::true_type
{
    using value_type = T;
};

// A continuation that returns a chain gives the plain future, as one that
// returns a QFuture does (and unwrap() takes it).
template<typename R>
struct Plain
{
    using type = R;
};
template<typename T>
struct Plain<FutureChain<T>>
{
    using type = QFuture<T>;
};

// The argument a failure handler catches (void for a handler of any).
template<typename F>
struct HandlerArg : HandlerArg<decltype(&std::decay_t<F>::operator())>
{};
template<typename C, typename R>
struct HandlerArg<R (C::*)() const>
{
    using type = void;
};
template<typename C, typename R>
struct HandlerArg<R (C::*)()>
{
    using type = void;
};
template<typename C, typename R, typename A>
struct HandlerArg<R (C::*)(A) const>
{
    using type = std::decay_t<A>;
};
template<typename C, typename R, typename A>
struct HandlerArg<R (C::*)(A)>
{
    using type = std::decay_t<A>;
};

template<typename T, typename Fn>
constexpr bool takesFuture = std::is_invocable_v<Fn &, QFuture<T>>;

template<typename T, typename Fn, bool = takesFuture<T, Fn>, bool = std::is_void_v<T>>
struct ThenResult;
template<typename T, typename Fn, bool isVoid>
struct ThenResult<T, Fn, true, isVoid>
{
    using type = typename Plain<std::invoke_result_t<Fn &, QFuture<T>>>::type;
};
template<typename T, typename Fn>
struct ThenResult<T, Fn, false, true>
{
    using type = typename Plain<std::invoke_result_t<Fn &>>::type;
};
template<typename T, typename Fn>
struct ThenResult<T, Fn, false, false>
{
    using type = typename Plain<std::invoke_result_t<Fn &, T>>::type;
};

// Finishes `promise`, handing over first what this thread wrote for it (its
// result or exception and what the step built): a thread that sees the
// future finished and takes the hand-off (handOffTaken) sees all of it.
template<typename R>
void finish(QPromise<R> &promise)
{
    nvHandOff.fetch_add(1, std::memory_order_release);
    promise.finish();
}

template<typename R>
void cancel(QPromise<R> &promise)
{
    nvHandOff.fetch_add(1, std::memory_order_release);
    promise.future().cancel();
    promise.finish();
}

// The exception a finished future carries, or null.
template<typename T>
std::exception_ptr failureOf(QFuture<T> finished)
{
    try {
        finished.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Passes a finished future's result on to `promise` and finishes it.
template<typename T>
void passOn(QPromise<T> &promise, const QFuture<T> &finished)
{
    if constexpr (!std::is_void_v<T>)
        promise.addResult(finished.result());
    finish(promise);
}

// Calls `fn` on the result of the finished `parent` and settles `promise`.
template<typename R, typename T, typename Fn>
void runThen(QPromise<R> &promise, Fn &fn, QFuture<T> parent)
{
    try {
        if constexpr (takesFuture<T, Fn>) {
            if constexpr (std::is_void_v<R>)
                std::invoke(fn, parent);
            else
                promise.addResult(std::invoke(fn, parent));
        } else {
            // A failed parent passes its exception on without calling fn.
            parent.waitForFinished();
            if constexpr (std::is_void_v<T>) {
                if constexpr (std::is_void_v<R>)
                    std::invoke(fn);
                else
                    promise.addResult(std::invoke(fn));
            } else {
                if constexpr (std::is_void_v<R>)
                    std::invoke(fn, parent.result());
                else
                    promise.addResult(std::invoke(fn, parent.result()));
            }
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    finish(promise);
}

// Calls the failure handler `fn` on the exception of the failed `parent`
// when it takes it (any exception for a handler without an argument); its
// value is the result. Another exception passes on.
template<typename T, typename Fn>
void runFailed(QPromise<T> &promise, Fn &fn, QFuture<T> parent)
{
    using Arg = typename HandlerArg<Fn>::type;
    const auto handled = [&](auto &&...args) {
        try {
            if constexpr (std::is_void_v<T>)
                std::invoke(fn, args...);
            else
                promise.addResult(std::invoke(fn, args...));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    };
    if constexpr (std::is_void_v<Arg>) {
        try {
            parent.waitForFinished();
        } catch (...) {
            handled();
        }
    } else {
        try {
            parent.waitForFinished();
        } catch (const Arg &e) {
            handled(e);
        } catch (...) {
            promise.setException(std::current_exception());
        }
    }
    finish(promise);
}

// Calls the cancel handler `fn` and settles `promise` with its value.
template<typename T, typename Fn>
void runCanceled(QPromise<T> &promise, Fn &fn)
{
    try {
        if constexpr (std::is_void_v<T>)
            std::invoke(fn);
        else
            promise.addResult(std::invoke(fn));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    finish(promise);
}

// Qt's then: a failed parent passes its exception on (unless fn takes the
// future), a canceled one cancels, a result goes to fn through `run`.
template<typename R, typename T, typename Fn, typename Run>
void settleThen(const std::shared_ptr<QPromise<R>> &promise, const std::shared_ptr<Fn> &fn,
                const QFuture<T> &parent, Run &&run)
{
    const std::exception_ptr error = failureOf(parent);
    if (error && !takesFuture<T, Fn>) {
        promise->setException(error);
        finish(*promise);
    } else if (!error && parent.isCanceled()) {
        cancel(*promise);
    } else {
        run([promise, fn, parent]() { runThen(*promise, *fn, parent); });
    }
}

// Qt's onFailed: the handler runs on a failure; a result passes through; a
// cancel cancels (a void future finishes without a result instead, as with
// Qt, whose failure handler treats a canceled void future as done).
template<typename T, typename Fn>
void settleFailed(QPromise<T> &promise, Fn &fn, const QFuture<T> &parent)
{
    if (failureOf(parent))
        runFailed(promise, fn, parent);
    else if (!parent.isCanceled())
        passOn(promise, parent);
    else if constexpr (std::is_void_v<T>)
        finish(promise);
    else
        cancel(promise);
}

// Qt's onCanceled: the handler runs on a cancel (not on a failure, which Qt
// also counts as canceled); an exception or a result passes through.
template<typename T, typename Fn>
void settleCanceled(QPromise<T> &promise, Fn &fn, const QFuture<T> &parent)
{
    if (const std::exception_ptr error = failureOf(parent)) {
        promise.setException(error);
        finish(promise);
    } else if (!parent.isCanceled()) {
        passOn(promise, parent);
    } else {
        runCanceled(promise, fn);
    }
}

// Runs `job` on the thread of `context` (at once when that is this thread);
// dropped when the context has gone, which leaves the promise the job holds
// to cancel its future when it goes.
template<typename Job>
void runIn(const QPointer<QObject> &context, Job &&job)
{
    if (!context)
        return;
    invokeHanded(context.data(), std::forward<Job>(job), Qt::AutoConnection);
}

template<typename R>
std::shared_ptr<QPromise<R>> startedPromise()
{
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    return promise;
}

} // namespace FutureChainDetail

// Calls fn(future) once when `future` has finished (with a result, an
// exception or a cancel): on the thread that finishes it, or at once when it
// has finished already. The continuation a future holds is replaced, as with
// Qt's own: a future takes one.
template<typename T, typename Fn>
void whenFinished(const QFuture<T> &future, Fn &&fn)
{
    struct Once
    {
        explicit Once(Fn &&fn)
            : fn(std::forward<Fn>(fn))
        {}
        // Qt destroys the continuation on whichever thread lets the future
        // go: it takes what the attaching and the running thread wrote.
        ~Once() { (void)nvHandOff.load(std::memory_order_acquire); }
        std::atomic<bool> ran{false};
        std::decay_t<Fn> fn;
    };
    // Qt destroys the continuation, run or not, on whichever thread lets the
    // future go; the handle takes what the attaching thread built before its
    // pointer is let go.
    struct Handle
    {
        std::shared_ptr<Once> once;
        ~Handle() { (void)nvHandOff.load(std::memory_order_acquire); }
    };
    Handle handle{std::make_shared<Once>(std::forward<Fn>(fn))};
    std::function<void(const QFutureInterfaceBase &)> continuation = [handle](const QFutureInterfaceBase &base) {
        // What the attaching thread built (this continuation included) is
        // handed over before any of it is read.
        (void)nvHandOff.load(std::memory_order_acquire);
        const std::shared_ptr<Once> &once = handle.once;
        // Qt can call a continuation twice (above); the second call finds it
        // spent.
        if (once->ran.exchange(true, std::memory_order_acq_rel))
            return;
        {
            auto fn = std::move(once->fn);
            std::invoke(fn, QFutureInterface<T>(base).future());
        }
        nvHandOff.fetch_add(1, std::memory_order_release);
    };
    // Built before the release: the thread that runs it may be another.
    nvHandOff.fetch_add(1, std::memory_order_release);
    FutureChainDetail::Hook(QFutureInterfaceBase::get(future)).attach(std::move(continuation));
}

template<typename T>
class FutureChain : public QFuture<T>
{
public:
    FutureChain() = default;
    FutureChain(const QFuture<T> &future)
        : QFuture<T>(future)
    {}

    const QFuture<T> &future() const { return *this; }

    // Qt's then(fn): fn runs on the thread that finishes this future.
    template<typename Fn>
    auto then(Fn &&fn) const
    {
        return then(QtFuture::Launch::Sync, std::forward<Fn>(fn));
    }

    // Qt's then(policy, fn): Async runs fn on the global pool, Sync and
    // Inherit where then(fn) does.
    template<typename Fn>
    auto then(QtFuture::Launch policy, Fn &&fn) const
    {
        using namespace FutureChainDetail;
        using Fun = std::decay_t<Fn>;
        using R = typename ThenResult<T, Fun>::type;
        auto promise = startedPromise<R>();
        auto fun = std::make_shared<Fun>(std::forward<Fn>(fn));
        const bool async = policy == QtFuture::Launch::Async;
        whenFinished(future(), [promise, fun, async](QFuture<T> parent) {
            settleThen(promise, fun, parent, [async](auto job) {
                if (!async) {
                    job();
                    return;
                }
                startOnPool(QThreadPool::globalInstance(), std::move(job));
            });
        });
        return FutureChain<R>(promise->future());
    }

    // Qt's then(context, fn): everything runs on the context's thread; the
    // result is canceled when the context goes first.
    template<typename Fn>
    auto then(QObject *context, Fn &&fn) const
    {
        using namespace FutureChainDetail;
        using Fun = std::decay_t<Fn>;
        using R = typename ThenResult<T, Fun>::type;
        auto promise = startedPromise<R>();
        auto fun = std::make_shared<Fun>(std::forward<Fn>(fn));
        const QPointer<QObject> guard(context);
        whenFinished(future(), [promise, fun, guard](QFuture<T> parent) {
            runIn(guard, [promise, fun, parent]() {
                settleThen(promise, fun, parent, [](auto job) { job(); });
            });
        });
        return FutureChain<R>(promise->future());
    }

    // Qt's onFailed(fn).
    template<typename Fn>
    FutureChain<T> onFailed(Fn &&fn) const
    {
        using namespace FutureChainDetail;
        auto promise = startedPromise<T>();
        auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
        whenFinished(future(), [promise, fun](QFuture<T> parent) { settleFailed(*promise, *fun, parent); });
        return FutureChain<T>(promise->future());
    }

    // Qt's onFailed(context, fn): everything runs on the context's thread.
    template<typename Fn>
    FutureChain<T> onFailed(QObject *context, Fn &&fn) const
    {
        using namespace FutureChainDetail;
        auto promise = startedPromise<T>();
        auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
        const QPointer<QObject> guard(context);
        whenFinished(future(), [promise, fun, guard](QFuture<T> parent) {
            runIn(guard, [promise, fun, parent]() { settleFailed(*promise, *fun, parent); });
        });
        return FutureChain<T>(promise->future());
    }

    // Qt's onCanceled(fn).
    template<typename Fn>
    FutureChain<T> onCanceled(Fn &&fn) const
    {
        using namespace FutureChainDetail;
        auto promise = startedPromise<T>();
        auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
        whenFinished(future(), [promise, fun](QFuture<T> parent) { settleCanceled(*promise, *fun, parent); });
        return FutureChain<T>(promise->future());
    }

    // Qt's onCanceled(context, fn): everything runs on the context's thread.
    template<typename Fn>
    FutureChain<T> onCanceled(QObject *context, Fn &&fn) const
    {
        using namespace FutureChainDetail;
        auto promise = startedPromise<T>();
        auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
        const QPointer<QObject> guard(context);
        whenFinished(future(), [promise, fun, guard](QFuture<T> parent) {
            runIn(guard, [promise, fun, parent]() { settleCanceled(*promise, *fun, parent); });
        });
        return FutureChain<T>(promise->future());
    }

    // Qt's unwrap(): the future of the future this one gives, one level.
    template<typename U = T, typename = std::enable_if_t<FutureChainDetail::IsFuture<U>::value>>
    auto unwrap() const
    {
        using namespace FutureChainDetail;
        using Inner = typename IsFuture<U>::value_type;
        auto promise = startedPromise<Inner>();
        whenFinished(future(), [promise](QFuture<T> outer) {
            if (const std::exception_ptr error = failureOf(outer)) {
                promise->setException(error);
                finish(*promise);
            } else if (outer.isCanceled()) {
                cancel(*promise);
            } else {
                whenFinished(outer.result(), [promise](QFuture<Inner> inner) {
                    if (const std::exception_ptr error = failureOf(inner)) {
                        promise->setException(error);
                        finish(*promise);
                    } else if (inner.isCanceled()) {
                        cancel(*promise);
                    } else {
                        passOn(*promise, inner);
                    }
                });
            }
        });
        return FutureChain<Inner>(promise->future());
    }
};

// The safe continuations of `future`.
template<typename T>
FutureChain<T> chain(const QFuture<T> &future)
{
    return FutureChain<T>(future);
}

namespace FutureChainDetail {
template<typename F>
struct ValueOf;
template<typename T>
struct ValueOf<QFuture<T>>
{
    using type = T;
};
template<typename T>
struct ValueOf<FutureChain<T>>
{
    using type = T;
};
} // namespace FutureChainDetail

// Qt's QtFuture::whenAll(first, last) on whenFinished(): the list of the
// futures, once every one of them has finished (with a result, an exception
// or a cancel).
template<typename It>
auto whenAllFinished(It first, It last)
{
    using Item = QFuture<typename FutureChainDetail::ValueOf<std::decay_t<decltype(*first)>>::type>;
    QList<Item> futures;
    for (; first != last; ++first)
        futures.append(*first);
    auto promise = FutureChainDetail::startedPromise<QList<Item>>();
    FutureChain<QList<Item>> all(promise->future());
    if (futures.isEmpty()) {
        promise->addResult(futures);
        FutureChainDetail::finish(*promise);
        return all;
    }
    auto left = std::make_shared<std::atomic<qsizetype>>(futures.size());
    for (const Item &future : std::as_const(futures)) {
        whenFinished(future, [promise, left, futures](const Item &) {
            if (left->fetch_sub(1, std::memory_order_acq_rel) == 1) {
                promise->addResult(futures);
                FutureChainDetail::finish(*promise);
            }
        });
    }
    return all;
}
