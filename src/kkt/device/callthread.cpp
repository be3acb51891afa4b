#include "kkt/device/callthread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace Kkt {

struct CallThread::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> calls;
    bool stopping = false;
    bool ended = false;
    std::thread thread;
};

CallThread::CallThread(int quitWaitMs)
    : m_state(std::make_shared<State>())
    , m_quitWaitMs(quitWaitMs)
{
    // The thread holds the state: a detached thread outlives this object.
    m_state->thread = std::thread([state = m_state] {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> guard(state->lock);
                state->wake.wait(guard, [&state] { return state->stopping || !state->calls.empty(); });
                if (state->calls.empty()) {
                    state->ended = true;
                    state->wake.notify_all();
                    return;
                }
                call = std::move(state->calls.front());
                state->calls.pop_front();
            }
            call();
            // What the call held goes here, on this thread.
            call = nullptr;
        }
    });
}

CallThread::~CallThread()
{
    finish();
}

void CallThread::post(std::function<void()> call)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->stopping)
        return;
    m_state->calls.push_back(std::move(call));
    m_state->wake.notify_all();
}

bool CallThread::finish(std::function<void()> last)
{
    if (m_finished)
        return true;
    m_finished = true;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        dropped.swap(m_state->calls);
    }
    // The dropped calls release what they held here, before the last call
    // runs: what that one lets go is then released on the thread.
    dropped.clear();
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        if (last)
            m_state->calls.push_back(std::move(last));
        m_state->stopping = true;
        m_state->wake.notify_all();
        ended = m_state->wake.wait_for(guard, std::chrono::milliseconds(m_quitWaitMs),
                                       [this] { return m_state->ended; });
    }
    if (ended)
        m_state->thread.join();
    else
        m_state->thread.detach();
    return ended;
}

} // namespace Kkt
