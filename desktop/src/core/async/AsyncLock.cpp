#include "core/async/AsyncLock.h"

#include <algorithm>

namespace Tarnwick::Core {

AsyncLock::Holder &AsyncLock::Holder::operator=(Holder &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void AsyncLock::Holder::release()
{
    if (auto state = std::move(m_state))
        state->release();
}

void AsyncLock::State::release()
{
    if (queue.empty()) {
        held = false;
        return;
    }
    // The slot passes straight to the next waiter; it stays held meanwhile.
    auto next = queue.front();
    queue.pop_front();
    next->granted.trySetResult();
}

AsyncLock::AsyncLock() : m_state(std::make_shared<State>())
{
    m_state->home = ThreadPost::current();
}

bool AsyncLock::isLocked() const { return m_state->held; }

std::size_t AsyncLock::waiting() const { return m_state->queue.size(); }

QCoro::Task<AsyncLock::Holder> AsyncLock::lockAsync(std::stop_token stop)
{
    throwIfStopped(stop);
    auto state = m_state;
    if (!state->held) {
        state->held = true;
        co_return Holder(state);
    }

    auto waiter = std::make_shared<Waiter>();
    state->queue.push_back(waiter);
    std::weak_ptr<State> weakState = state;
    std::weak_ptr<Waiter> weakWaiter = waiter;
    std::stop_callback onStop(stop, [weakState, weakWaiter, home = state->home] {
        // The queue belongs to the lock's thread: leave it there, never from the stopping thread.
        home.post([weakState, weakWaiter] {
            auto s = weakState.lock();
            auto w = weakWaiter.lock();
            if (!s || !w)
                return;
            auto it = std::find(s->queue.begin(), s->queue.end(), w);
            if (it != s->queue.end()) {
                s->queue.erase(it);
                w->granted.trySetCanceled();
            }
        });
    });

    co_await waiter->granted; // throws OperationCanceled when it left the queue
    Holder holder(state);
    // Granted, but stopped before it could run: hand the slot on and take nothing.
    throwIfStopped(stop);
    co_return holder;
}

} // namespace Tarnwick::Core
