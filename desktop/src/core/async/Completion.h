#pragma once

#include "core/Error.h"
#include "core/async/ThreadPost.h"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace Tarnwick::Core {

namespace detail {
struct Unit {};
} // namespace detail

// A one-shot result that any thread may complete and many may await; each awaiter resumes
// on its own thread (posted to its event loop), never inline on the completing thread.
template <typename T = void>
class Completion {
    using Value = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;

    struct Waiter {
        std::coroutine_handle<> handle;
        ThreadPost post;
    };

    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<Waiter> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    bool trySetResult(U value)
    {
        return complete([&](State &s) { s.value.emplace(std::move(value)); });
    }

    template <typename U = T, typename = std::enable_if_t<std::is_void_v<U>>>
    bool trySetResult()
    {
        return complete([](State &s) { s.value.emplace(); });
    }

    bool trySetException(std::exception_ptr error)
    {
        return complete([&](State &s) { s.error = std::move(error); });
    }

    bool trySetCanceled() { return trySetException(std::make_exception_ptr(OperationCanceled())); }

    bool isCompleted() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}

        bool await_ready() const
        {
            std::lock_guard lock(m_state->mutex);
            return m_state->done;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->done)
                return false;
            m_state->waiters.push_back({handle, ThreadPost::current()});
            return true;
        }

        T await_resume() const
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            if constexpr (!std::is_void_v<T>)
                return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    template <typename F>
    bool complete(F &&fill)
    {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->done)
                return false;
            fill(*m_state);
            m_state->done = true;
            waiters.swap(m_state->waiters);
        }
        for (auto &w : waiters) {
            auto handle = w.handle;
            w.post.post([handle] { handle.resume(); });
        }
        return true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace Tarnwick::Core
