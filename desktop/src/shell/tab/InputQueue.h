#pragma once

#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell {

// An unbounded queue of typed text: any thread may write, one coroutine reads.
class InputQueue {
public:
    // Queues the text; false once the queue has been completed (the text is dropped).
    bool tryWrite(QString text);

    // Ends the queue: what is still queued is dropped, later writes are refused.
    void complete();
    bool isCompleted() const;

    // Waits until text is queued (true) or the queue is completed (false). Throws
    // OperationCanceled when stop is requested first. One reader at a time.
    QCoro::Task<bool> waitToReadAsync(std::stop_token stop);

    // Everything queued at this moment, joined in order.
    QString takeAll();

private:
    mutable std::mutex m_mutex;
    std::deque<QString> m_items;
    bool m_completed = false;
    std::optional<Core::Completion<void>> m_reader;
};

} // namespace Tarnwick::Shell
