#pragma once

#include <QThreadPool>

#include <utility>

#include "shared/handoff.h"

// The one thread the flows' write transactions run on, one after another.
// SQLite lets only one connection write at a time anyway; running them on
// one thread keeps that thread's connection warm from one flow to the next:
// its page cache and its prepared statements. A connection drops its whole
// page cache whenever it finds that another connection has committed since
// its last read, and the global pool hands consecutive tasks to different
// threads, so there nearly every flow started from a cold cache.
//
// Only transactions that wait for nothing but the database run here (a flow
// that asks a server or a device first stays on the global pool), so one
// flow never holds up the next for longer than its own writing would.
class FlowWriter
{
public:
    FlowWriter();
    ~FlowWriter();

    FlowWriter(const FlowWriter &) = delete;
    FlowWriter &operator=(const FlowWriter &) = delete;

    // Runs `task` on the writer's thread after the tasks handed over before
    // it; returns its future (like QtConcurrent::run).
    template<typename Task>
    auto run(Task &&task)
    {
        return poolRun(&m_pool, std::forward<Task>(task));
    }

    // Waits until every task handed over has finished; the thread ends with
    // it, and with the thread its connections (a later task starts another).
    void waitForDone();

private:
    QThreadPool m_pool;
};
