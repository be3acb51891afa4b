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

#include "futurechain.h"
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
        return invokeHanded(
            m_guard,
            [this, call = std::forward<Call>(call)]() mutable {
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

using FutureChainDetail::cancel;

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
    using namespace FutureChainDetail;
    using Fun = std::decay_t<Fn>;
    using R = typename ThenResult<T, Fun>::type;
    auto link = OwnerLink::of(owner);
    auto promise = startedPromise<R>();
    auto fun = std::make_shared<Fun>(std::forward<Fn>(fn));
    whenFinished(future, [link, promise, fun](QFuture<T> parent) {
        // A canceled parent cancels; a failed one passes its exception on
        // from the owner's thread (or cancels when the owner has gone).
        if (!failureOf(parent) && parent.isCanceled())
            cancel(*promise);
        else
            OwnerLinkDetail::runOnOwner(link, promise, [promise, fun, parent]() { runThen(*promise, *fun, parent); });
    });
    return FutureChain<R>(promise->future());
}

// Qt's `future.onFailed(owner, fn)` without its race: when the future fails
// with an exception fn takes (any exception for a handler without an
// argument), fn runs on the owner's thread and its value is the result;
// another exception passes on, a result passes through, a cancel cancels.
// When the owner goes before fn runs, fn never runs and the returned future
// is canceled.
template<typename T, typename Fn>
FutureChain<T> onFailedOn(QObject *owner, QFuture<T> future, Fn &&fn)
{
    using namespace FutureChainDetail;
    auto link = OwnerLink::of(owner);
    auto promise = startedPromise<T>();
    auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
    whenFinished(future, [link, promise, fun](QFuture<T> parent) {
        if (failureOf(parent)) {
            OwnerLinkDetail::runOnOwner(link, promise, [promise, fun, parent]() { runFailed(*promise, *fun, parent); });
        } else if (parent.isCanceled()) {
            cancel(*promise);
        } else {
            // A result passes through wherever the future finished.
            passOn(*promise, parent);
        }
    });
    return FutureChain<T>(promise->future());
}

// Qt's `future.onCanceled(owner, fn)` without its race: when the future is
// canceled (not failed), fn runs on the owner's thread and its value is the
// result; a result or an exception passes through. When the owner goes
// before fn runs, fn never runs and the returned future stays canceled.
template<typename T, typename Fn>
FutureChain<T> onCanceledOn(QObject *owner, QFuture<T> future, Fn &&fn)
{
    using namespace FutureChainDetail;
    auto link = OwnerLink::of(owner);
    auto promise = startedPromise<T>();
    auto fun = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
    whenFinished(future, [link, promise, fun](QFuture<T> parent) {
        if (const std::exception_ptr error = failureOf(parent)) {
            promise->setException(error);
            finish(*promise);
        } else if (!parent.isCanceled()) {
            passOn(*promise, parent);
        } else {
            OwnerLinkDetail::runOnOwner(link, promise, [promise, fun]() { runCanceled(*promise, *fun); });
        }
    });
    return FutureChain<T>(promise->future());
}
