/*
 * One mutex guards both the closed flag and the set of running flows, so testing the gate and
 * registering a flow are a single step: once close() has returned true, the set can only shrink
 * until open().
 */
#include "flowgate.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool FlowGate::enter(const IFlow *flow)
{
    QMutexLocker lock(&m_lock);
    if (m_closed)
        return false;
    m_running.insert(flow);
    return true;
}

void FlowGate::leave(const IFlow *flow)
{
    QMutexLocker lock(&m_lock);
    m_running.remove(flow);
}

bool FlowGate::close()
{
    QMutexLocker lock(&m_lock);
    if (m_closed)
        return false;
    m_closed = true;
    return true;
}

void FlowGate::open()
{
    QMutexLocker lock(&m_lock);
    m_closed = false;
}

bool FlowGate::isClosed() const
{
    QMutexLocker lock(&m_lock);
    return m_closed;
}

int FlowGate::othersRunning(const IFlow *self) const
{
    QMutexLocker lock(&m_lock);
    return int(m_running.size()) - (m_running.contains(self) ? 1 : 0);
}

bool FlowGate::waitForOthers(const IFlow *self, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (othersRunning(self) > 0) {
        if (deadline.hasExpired())
            return false;
        // The lock is free while this loop turns, so flows can leave; the count is taken again
        // about every 10 ms.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
