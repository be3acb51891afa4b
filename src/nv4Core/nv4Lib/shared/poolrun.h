#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <utility>

// The counter every hand-off to the thread pool passes through (poolrun.cpp).
extern std::atomic<unsigned> nvPoolHandOff;

// Runs `task` on `pool` like QtConcurrent::run and returns its future.
// Everything the calling thread wrote before the call (the flow object built
// by its constructor, the values the task captured by pointer) is visible to
// the task: the caller's release on one shared counter pairs with the
// task's acquire of it before it starts. Qt's pool queue already orders the
// two threads through its own lock; the pair makes that order visible to
// the thread sanitizer too, which cannot see into the uninstrumented Qt
// library when a busy pool thread takes the task from the queue.
template<typename Task>
auto poolRun(QThreadPool *pool, Task &&task)
{
    nvPoolHandOff.fetch_add(1, std::memory_order_release);
    return QtConcurrent::run(pool, [task = std::forward<Task>(task)]() mutable {
        (void)nvPoolHandOff.load(std::memory_order_acquire);
        return std::invoke(task);
    });
}

// The same on the global thread pool.
template<typename Task>
auto poolRun(Task &&task)
{
    return poolRun(QThreadPool::globalInstance(), std::forward<Task>(task));
}
