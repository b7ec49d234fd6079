#pragma once

#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell {

// A queue of typed text and of the screen's replies: any thread may write, one coroutine reads.
class InputQueue {
public:
    // Replies waiting in the queue stay under this many UTF-16 units: a program that asks but
    // never reads cannot grow them without bound.
    static constexpr qsizetype maxQueuedReplyUnits = 64 * 1024;

    // Queues the text; false once the queue has been completed (the text is dropped).
    bool tryWrite(QString text);
    // Queues a reply unless the replies already waiting would pass the limit with it; false when
    // it was dropped.
    bool tryWriteReply(QString text);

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
    qsizetype m_replyUnits = 0;
    bool m_completed = false;
    std::optional<Core::Completion<void>> m_reader;
};

} // namespace Tarnwick::Shell
