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

bool InputQueue::tryWriteReply(QString text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_replyUnits + text.size() > maxQueuedReplyUnits)
            return false;
        m_replyUnits += text.size();
    }
    return tryWrite(std::move(text));
}

void InputQueue::complete()
{
    std::optional<Core::Completion<void>> reader;
    {
        std::lock_guard lock(m_mutex);
        m_completed = true;
        m_items.clear();
        m_replyUnits = 0;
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
    m_replyUnits = 0;
    return joined;
}

} // namespace Tarnwick::Shell
