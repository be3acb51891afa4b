#pragma once

#include <QMetaObject>
#include <QObject>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "futurechain.h"

// The counter every hand-off to another thread passes through (handoff.cpp).
extern std::atomic<unsigned> nvHandOff;

// Hand-offs of work to another thread. Everything the calling thread wrote
// before the call (a flow built by its constructor, the values a task
// captured by pointer or by implicitly shared copy) is visible to the work:
// the caller's release on one shared counter pairs with the work's acquire
// of it before it starts. Qt's own queues already order the two threads
// through their locks; the pair makes that order visible to the thread
// sanitizer too, which cannot see into the uninstrumented Qt library (for
// example when a busy pool thread takes the next task from the queue).

// The way back: what a task wrote (the objects it built, its result) is
// handed over when its future finishes. A thread that has seen the future
// finished (through isFinished() or a wait) and calls handOffTaken() sees
// those writes too, also in the thread sanitizer's eyes; the task releases
// the counter as its last step.
inline void handOffTaken()
{
    (void)nvHandOff.load(std::memory_order_acquire);
}

// The same two steps for work that Qt itself runs on another thread and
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
    // The task lives in a box made here: Qt moves the stored call around on
    // the pool thread before it runs, and a task moved there would copy
    // what it captured (a const shared pointer, say) before the acquire.
    auto box = std::make_shared<std::decay_t<Task>>(std::forward<Task>(task));
    nvHandOff.fetch_add(1, std::memory_order_release);
    return chain(QtConcurrent::run(pool, [box = std::move(box)]() mutable {
        (void)nvHandOff.load(std::memory_order_acquire);
        const auto handBack = qScopeGuard([] { nvHandOff.fetch_add(1, std::memory_order_release); });
        return std::invoke(*box);
    }));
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
    nvHandOff.fetch_add(1, std::memory_order_release);
    QMetaObject::invokeMethod(
        context,
        [call = std::forward<Call>(call)]() mutable {
            (void)nvHandOff.load(std::memory_order_acquire);
            std::invoke(call);
        },
        Qt::QueuedConnection);
}
