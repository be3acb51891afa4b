#pragma once

#include <QMutex>
#include <QSet>

class IFlow;

// The flows that the core has started and not yet finished, and the gate
// that lets the database reset run alone: while the gate is closed no new
// flow starts (also none that a nested event loop would deliver, and no
// second reset). Safe from any thread; the waiting happens on the thread
// that calls waitForOthers().
class FlowGate
{
public:
    // Counts the flow as running until leave(); false (and not counted)
    // while the gate is closed.
    bool enter(const IFlow *flow);
    void leave(const IFlow *flow);

    // Closes the gate; false when it was closed already.
    bool close();
    void open();
    bool isClosed() const;

    // The flows running, `self` not counted.
    int othersRunning(const IFlow *self) const;
    // Waits, turning this thread's event loop (a flow may need it for its
    // server request), until no flow but `self` runs, at most timeoutMs;
    // true when none does.
    bool waitForOthers(const IFlow *self, int timeoutMs) const;

private:
    mutable QMutex m_lock;
    QSet<const IFlow *> m_running;
    bool m_closed = false;
};
