#pragma once

#include "core/async/Async.h"
#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <deque>
#include <memory>
#include <stop_token>

namespace Tarnwick::Core {

// A single-slot lock for coroutines of one thread (the UI thread): waiters take the slot in
// arrival order, and a waiter whose token stops leaves the queue without taking it.
class AsyncLock {
    struct State;

public:
    class Holder {
    public:
        Holder() = default;
        explicit Holder(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Holder(Holder &&other) noexcept : m_state(std::move(other.m_state)) {}
        Holder &operator=(Holder &&other) noexcept;
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;
        ~Holder() { release(); }

        void release();
        bool owns() const { return m_state != nullptr; }

    private:
        std::shared_ptr<State> m_state;
    };

    AsyncLock();

    QCoro::Task<Holder> lockAsync(std::stop_token stop = {});
    bool isLocked() const;
    std::size_t waiting() const;

private:
    struct Waiter {
        Completion<void> granted;
    };

    struct State {
        bool held = false;
        std::deque<std::shared_ptr<Waiter>> queue;
        ThreadPost home;
        void release();
    };

    std::shared_ptr<State> m_state;
};

} // namespace Tarnwick::Core
