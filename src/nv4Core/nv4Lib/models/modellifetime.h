#pragma once

#include <memory>
#include <mutex>
#include <utility>

// Lets a continuation that may outlive a model call into it safely.
//
// A model that applies the outcome of its own write (insert) in a
// continuation of that write holds one ModelLifetime as a member of the
// concrete class. guard() wraps a callable so that it runs only while the
// model is alive, under a lock that the model's destruction waits for. The
// member is destroyed before the model's base parts (its rows among them),
// so a running guarded call always finishes against a whole model.
//
// A guarded call must not destroy the model nor call another guarded call
// of the same model.
class ModelLifetime
{
public:
    ModelLifetime()
        : m_state(std::make_shared<State>())
    {
    }

    ~ModelLifetime()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->alive = false;
    }

    ModelLifetime(const ModelLifetime &) = delete;
    ModelLifetime &operator=(const ModelLifetime &) = delete;

    // A copyable callable that runs `fn()` while the model lives and does
    // nothing afterwards.
    template<typename Fn>
    auto guard(Fn fn) const
    {
        return [state = m_state, fn = std::move(fn)]() {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->alive)
                fn();
        };
    }

private:
    struct State
    {
        std::mutex mutex;
        bool alive = true;
    };

    std::shared_ptr<State> m_state;
};
