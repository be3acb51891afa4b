#pragma once

#include <functional>
#include <memory>

namespace Kkt {

// A thread of one register's own for a maker's library whose calls block
// until the register answers: the calls posted run there one at a time, in
// their order.
//
// Nothing waits on it without bound. finish() (or the destructor) drops the
// calls not started yet, queues the last one given and waits for the
// thread at most `quitWaitMs`; a call still inside the library then is left
// to end on its own (the thread is detached and ends after it, releasing
// what its calls held), so that the program can quit while a register's
// library hangs.
class CallThread
{
public:
    static constexpr int defaultQuitWaitMs = 3000;

    explicit CallThread(int quitWaitMs = defaultQuitWaitMs);
    ~CallThread();
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    // Queues a call; dropped once finish() has begun.
    void post(std::function<void()> call);
    // Drops the calls not started, queues `last` (if any) and ends the
    // thread; true when it ended within the wait, false when a call was
    // still running and the thread was left to finish alone. Once only.
    bool finish(std::function<void()> last = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_quitWaitMs;
    bool m_finished = false;
};

} // namespace Kkt
