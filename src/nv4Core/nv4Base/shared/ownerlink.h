#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "handoff.h"

// The way back from work on other threads to the object that started it.
//
// Work on a pool thread that wants to reach an object (its owner) must not
// post to it while the owner's thread destroys it: Qt's own context
// continuations (`future.then(this, ...)`) check the context and post to it
// in two steps without a lock, so the call can be posted to an object in the
// middle of its destructor. An OwnerLink holds the owner behind a lock:
//
// - post(call) queues `call` to the owner's thread while the owner is there
//   (under the lock), and says false once it has gone;
// - use(fn) runs fn(owner) under the lock while the owner is there;
// - close() cuts the link (idempotent).
//
// The link closes by itself when the owner is destroyed: a small guard
// object, a child of the owner, closes it in its destructor, and the calls
// are posted to the guard, so those queued before the close are dropped
// with it. An owner whose members the work uses on other threads (through
// use()) calls close() first thing in its destructor, before its members go.
class OwnerLink
{
public:
    // The link of `owner`, made on first use. Called on the owner's thread.
    static std::shared_ptr<OwnerLink> of(QObject *owner);

    OwnerLink(const OwnerLink &) = delete;
    OwnerLink &operator=(const OwnerLink &) = delete;
    ~OwnerLink() = default;

    // Calls `call` later on the owner's thread from its event loop (never
    // inline), with what the posting thread wrote before; when the link
    // closes first the call is dropped. False when it is closed already.
    template<typename Call>
    bool post(Call &&call)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_owner)
            return false;
        nvHandOff.fetch_add(1, std::memory_order_release);
        return QMetaObject::invokeMethod(
            m_guard,
            [this, call = std::forward<Call>(call)]() mutable {
                (void)nvHandOff.load(std::memory_order_acquire);
                // The guard that receives the call keeps the link; a call
                // queued before a close() does not run after it.
                if (isOpen())
                    std::invoke(call);
            },
            Qt::QueuedConnection);
    }

    // Calls `call` on the owner's thread: at once when this is that thread,
    // else posted as post() does. False when the owner has gone.
    template<typename Call>
    bool run(Call &&call)
    {
        {
            std::unique_lock<std::recursive_mutex> lock(m_mutex);
            if (!m_owner)
                return false;
            if (m_owner->thread() != QThread::currentThread()) {
                lock.unlock();
                return post(std::forward<Call>(call));
            }
        }
        // The owner is destroyed only on its own thread, which is this one.
        std::invoke(call);
        return true;
    }

    // Runs fn(owner) under the lock while the owner is there; false when it
    // has gone. Recursive: fn may use the link again.
    template<typename Fn>
    bool use(Fn &&fn)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_owner)
            return false;
        std::invoke(std::forward<Fn>(fn), m_owner);
        return true;
    }

    // The owner, or null once it has gone; only for the owner's own thread.
    QObject *owner() const;
    bool isOpen() const { return owner() != nullptr; }

    // Cuts the link: later posts and uses find the owner gone.
    void close();

private:
    friend class OwnerLinkGuard;
    OwnerLink() = default;

    mutable std::recursive_mutex m_mutex;
    QObject *m_owner = nullptr;
    QObject *m_guard = nullptr;
};

namespace OwnerLinkDetail {

template<typename T>
struct IsFuture : std::false_type
{};
template<typename T>
struct IsFuture<QFuture<T>> : std::true_type
{};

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
    using type = std::invoke_result_t<Fn &, QFuture<T>>;
};
template<typename T, typename Fn>
struct ThenResult<T, Fn, false, true>
{
    using type = std::invoke_result_t<Fn &>;
};
template<typename T, typename Fn>
struct ThenResult<T, Fn, false, false>
{
    using type = std::invoke_result_t<Fn &, T>;
};

template<typename R>
void cancel(QPromise<R> &promise)
{
    promise.future().cancel();
    promise.finish();
}

// Runs `job` on the owner's thread through `link`; `promise` is canceled
// instead when the owner has gone, before the call or before it ran.
template<typename R, typename Job>
void runOnOwner(const std::shared_ptr<OwnerLink> &link, const std::shared_ptr<QPromise<R>> &promise, Job job)
{
    const bool sent = link->run([link, promise, job = std::move(job)]() mutable {
        if (!link->isOpen())
            cancel(*promise);
        else
            job();
    });
    if (!sent)
        cancel(*promise);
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
    promise.finish();
}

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
    promise.finish();
}

} // namespace OwnerLinkDetail

// Qt's `future.then(owner, fn)` without its race: fn runs on the owner's
// thread (at once when the future finishes there) with the future's result
// (or the future itself when fn takes a QFuture). A failed future passes its
// exception on without calling fn (unless fn takes the QFuture); a canceled
// one cancels. When the owner goes before fn runs, fn never runs and the
// returned future is canceled.
template<typename T, typename Fn>
auto thenOn(QObject *owner, QFuture<T> future, Fn &&fn)
{
    using R = typename OwnerLinkDetail::ThenResult<T, std::decay_t<Fn>>::type;
    auto link = OwnerLink::of(owner);
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    future
        .then(QtFuture::Launch::Sync,
              [link, promise, fn = std::forward<Fn>(fn)](QFuture<T> parent) mutable {
                  OwnerLinkDetail::runOnOwner(link, promise, [promise, fn = std::move(fn), parent]() mutable {
                      OwnerLinkDetail::runThen(*promise, fn, parent);
                  });
              })
        .onCanceled([promise] {
            // The parent was canceled: the continuation above never ran.
            if (!promise->future().isFinished())
                OwnerLinkDetail::cancel(*promise);
        });
    return result;
}

// Qt's `future.onFailed(owner, fn)` without its race: when the future fails
// with an exception fn takes (any exception for a handler without an
// argument), fn runs on the owner's thread and its value is the result;
// another exception passes on, a result passes through, a cancel cancels.
// When the owner goes before fn runs, fn never runs and the returned future
// is canceled.
template<typename T, typename Fn>
QFuture<T> onFailedOn(QObject *owner, QFuture<T> future, Fn &&fn)
{
    auto link = OwnerLink::of(owner);
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    future
        .then(QtFuture::Launch::Sync,
              [link, promise, fn = std::forward<Fn>(fn)](QFuture<T> parent) mutable {
                  bool failed = false;
                  try {
                      parent.waitForFinished();
                  } catch (...) {
                      failed = true;
                  }
                  if (!failed) {
                      // A result passes through wherever the future finished.
                      if constexpr (!std::is_void_v<T>)
                          promise->addResult(parent.result());
                      promise->finish();
                      return;
                  }
                  OwnerLinkDetail::runOnOwner(link, promise, [promise, fn = std::move(fn), parent]() mutable {
                      OwnerLinkDetail::runFailed(*promise, fn, parent);
                  });
              })
        .onCanceled([promise] {
            if (!promise->future().isFinished())
                OwnerLinkDetail::cancel(*promise);
        });
    return result;
}

// Qt's `future.onCanceled(owner, fn)` without its race: when the future is
// canceled (not failed), fn runs on the owner's thread and its value is the
// result; a result or an exception passes through. When the owner goes
// before fn runs, fn never runs and the returned future stays canceled.
template<typename T, typename Fn>
QFuture<T> onCanceledOn(QObject *owner, QFuture<T> future, Fn &&fn)
{
    auto link = OwnerLink::of(owner);
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    // Runs on every end of the future: the parent is passed, so a failed or
    // canceled one reaches it too.
    auto settle = [link, promise, fn = std::forward<Fn>(fn)](QFuture<T> parent) mutable {
        if (!parent.isCanceled()) {
            if constexpr (!std::is_void_v<T>)
                promise->addResult(parent.result());
            promise->finish();
            return;
        }
        try {
            parent.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        OwnerLinkDetail::runOnOwner(link, promise, [promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    std::invoke(fn);
                else
                    promise->addResult(std::invoke(fn));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    };
    auto onCancel = settle;
    future.then(QtFuture::Launch::Sync, std::move(settle)).onCanceled([future, onCancel]() mutable {
        // A canceled parent does not run a continuation; it comes here.
        onCancel(future);
    });
    return result;
}
