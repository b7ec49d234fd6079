#include "InputQueue.h"

#include "core/async/Async.h"

namespace Tarnwick::Shell {

bool InputQueue::tryWrite(QString text)
{
    std::optional<Core::Completion<void>> reader;
    {
        std::lock_guard lock(m_mutex);
        if (m_completed)
            return false;
        m_items.push_back(std::move(text));
        reader.swap(m_reader);
    }
    if (reader)
        reader->trySetResult();
    return true;
}

void InputQueue::complete()
{
    std::optional<Core::Completion<void>> reader;
    {
        std::lock_guard lock(m_mutex);
        m_completed = true;
        m_items.clear();
        reader.swap(m_reader);
    }
    if (reader)
        reader->trySetResult();
}

bool InputQueue::isCompleted() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

QCoro::Task<bool> InputQueue::waitToReadAsync(std::stop_token stop)
{
    for (;;) {
        Core::throwIfStopped(stop);
        Core::Completion<void> signal;
        {
            std::lock_guard lock(m_mutex);
            if (!m_items.empty())
                co_return true;
            if (m_completed)
                co_return false;
            m_reader = signal;
        }
        std::stop_callback onStop(stop, [signal]() mutable { signal.trySetCanceled(); });
        co_await signal;
    }
}

QString InputQueue::takeAll()
{
    std::lock_guard lock(m_mutex);
    QString joined;
    for (auto &item : m_items)
        joined += item;
    m_items.clear();
    return joined;
}

} // namespace Tarnwick::Shell
