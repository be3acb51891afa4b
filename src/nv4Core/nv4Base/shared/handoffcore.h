#pragma once

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The counter every hand-off to another thread passes through (handoff.cpp).
extern std::atomic<unsigned> nvHandOff;

// The two ways work leaves for another thread, and the one rule both keep:
// the sending thread releases the counter after the last byte it writes for
// the work (what Qt stores for it included), and the receiving thread
// acquires it before the first byte it reads of it. Qt's own queues already
// order the two threads through their locks; the pair makes that order
// visible to the thread sanitizer too, which cannot see into the
// uninstrumented Qt library (for example when a busy pool thread takes the
// next task from the queue without being woken).
//
// - startOnPool(pool, task): the task goes to the pool inside a runnable of
//   our own, built and filled (the task, its future) before the release;
//   Qt keeps only its address and never moves it. Its run() acquires first.
// - invokeHanded(context, call, type): QMetaObject::invokeMethod stores the
//   call by moving it into an object of its own. The call travels in a
//   HandedCall, whose every move acquires before it reads and releases after
//   it writes, so the last write of the storing thread is followed by a
//   release; calling or destroying it acquires first.
namespace HandOffDetail {

inline void give()
{
    nvHandOff.fetch_add(1, std::memory_order_release);
}

inline void take()
{
    (void)nvHandOff.load(std::memory_order_acquire);
}

// A call on its way to another thread's event loop (see above).
template<typename Call>
class HandedCall
{
public:
    explicit HandedCall(Call &&call)
        : m_call(std::move(call))
    {
        give();
    }
    HandedCall(HandedCall &&other)
        : m_call(takeFrom(other))
    {
        give();
    }
    HandedCall(const HandedCall &) = delete;
    HandedCall &operator=(const HandedCall &) = delete;
    HandedCall &operator=(HandedCall &&) = delete;
    // Qt destroys the stored call on whichever thread lets it go last, the
    // sending one included, after the receiving one has run it.
    ~HandedCall() { take(); }

    void operator()()
    {
        take();
        std::invoke(m_call);
        // What the call wrote into its own captures, for the thread that
        // destroys it.
        give();
    }

private:
    static Call &&takeFrom(HandedCall &other)
    {
        take();
        return std::move(other.m_call);
    }

    Call m_call;
};

// A task on a pool thread with the future QtConcurrent::run would give it:
// the pool, and the runnable that a waitForFinished() on another thread
// takes from the queue and runs itself, are known to the future; a task
// whose future was canceled before it started is not run; a QException is
// passed on as itself, any other exception as a QUnhandledException; the
// task is destroyed on the thread that ran it before its future finishes.
template<typename R, typename Task>
class PoolTask final : public QRunnable
{
public:
    explicit PoolTask(Task &&task)
        : m_task(std::in_place, std::move(task))
    {}
    // A pool that drops the queued task destroys it on its own thread.
    ~PoolTask() override { take(); }

    QFuture<R> start(QThreadPool *pool)
    {
        m_promise.setThreadPool(pool);
        m_promise.setRunnable(this);
        m_promise.reportStarted();
        QFuture<R> future = m_promise.future();
        if (!pool) {
            m_promise.reportCanceled();
            m_promise.reportFinished();
            delete this;
            return future;
        }
        // Everything the pool thread reads of the task is written.
        give();
        pool->start(this);
        return future;
    }

    void run() override
    {
        take();
        if (m_promise.isCanceled()) {
            finish();
            return;
        }
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(*m_task);
                m_task.reset();
            } else {
                R result = std::invoke(*m_task);
                m_task.reset();
                if constexpr (std::is_move_constructible_v<R>)
                    m_promise.reportAndMoveResult(std::move(result));
                else
                    m_promise.reportResult(result);
            }
        } catch (QException &e) {
            m_task.reset();
            m_promise.reportException(e);
        } catch (...) {
            m_task.reset();
            m_promise.reportException(QUnhandledException(std::current_exception()));
        }
        finish();
    }

private:
    // Hands back what the task wrote (its result or exception included)
    // before the future shows it finished.
    void finish()
    {
        m_task.reset();
        give();
        m_promise.reportFinished();
    }

    std::optional<Task> m_task;
    QFutureInterface<R> m_promise;
};

} // namespace HandOffDetail

// Runs `task` on `pool` (QThreadPool::start) and returns its future, as
// QtConcurrent::run does; handed over as described above.
template<typename Task>
auto startOnPool(QThreadPool *pool, Task &&task)
{
    using Stored = std::decay_t<Task>;
    using R = std::invoke_result_t<Stored &>;
    return (new HandOffDetail::PoolTask<R, Stored>(Stored(std::forward<Task>(task))))->start(pool);
}

// QMetaObject::invokeMethod(context, call, type), handed over as described
// above; false when Qt refused the call.
template<typename Call>
bool invokeHanded(QObject *context, Call &&call, Qt::ConnectionType type)
{
    using Stored = std::decay_t<Call>;
    return QMetaObject::invokeMethod(context,
                                     HandOffDetail::HandedCall<Stored>(Stored(std::forward<Call>(call))), type);
}
