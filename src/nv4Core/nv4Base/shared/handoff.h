#pragma once

#include <QObject>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <utility>

#include "futurechain.h"
#include "handoffcore.h"

// Hand-offs of work to another thread. Everything the calling thread wrote
// before the call (a flow built by its constructor, the values a task
// captured by pointer or by implicitly shared copy) is visible to the work:
// the caller's release on one shared counter pairs with the work's acquire
// of it before it starts (handoffcore.h says how, also for what Qt stores
// for the work).

// The way back: what a task wrote (the objects it built, its result) is
// handed over when its future finishes. A thread that has seen the future
// finished (through isFinished() or a wait) and calls handOffTaken() sees
// those writes too, also in the thread sanitizer's eyes; the task releases
// the counter as its last step.
inline void handOffTaken()
{
    (void)nvHandOff.load(std::memory_order_acquire);
}

// The same two steps made by the work itself, for work on another thread
// whose future others wait on (a continuation with QtFuture::Launch::Async):
// made first thing in the work, the guard takes what the caller handed over
// and, when it goes out of scope (returned or thrown), hands back what the
// work wrote, the exception it threw included.
[[nodiscard]] inline auto handOffScope()
{
    (void)nvHandOff.load(std::memory_order_acquire);
    return qScopeGuard([] { nvHandOff.fetch_add(1, std::memory_order_release); });
}

// Runs `task` on `pool` like QtConcurrent::run and returns its future, with
// continuations that hold when the task ends while they are attached.
template<typename Task>
auto poolRun(QThreadPool *pool, Task &&task)
{
    return chain(startOnPool(pool, std::forward<Task>(task)));
}

// The same on the global thread pool.
template<typename Task>
auto poolRun(Task &&task)
{
    return poolRun(QThreadPool::globalInstance(), std::forward<Task>(task));
}

// Calls `call` later on the thread of `context`, from its event loop
// (QMetaObject::invokeMethod with Qt::QueuedConnection); dropped when
// `context` is destroyed first.
template<typename Call>
void postQueued(QObject *context, Call &&call)
{
    invokeHanded(context, std::forward<Call>(call), Qt::QueuedConnection);
}
