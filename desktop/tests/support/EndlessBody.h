#pragma once

#include "EventLoop.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace Tarnwick::Test {

// A plain http server on 127.0.0.1 whose every answer has a body that never ends: status and
// headers, then chunks for as long as the client takes them in. It runs on a thread of its own,
// as a server elsewhere would, writing with blocking sends, so that what it sent bounds what the
// client can have read. A flood sends as fast as the client reads; a trickle sends one byte a
// chunk, now and then, keeping the connection busy without ever ending.
class EndlessBody {
public:
    enum class Pace { Flood, Trickle };

    explicit EndlessBody(Pace pace = Pace::Flood, int status = 200);
    ~EndlessBody();
    EndlessBody(const EndlessBody &) = delete;
    EndlessBody &operator=(const EndlessBody &) = delete;

    // The server's address for a path and query, e.g. url("/a?b=c").
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    // Body bytes the client's side has taken so far.
    qint64 sent() const { return m_sent; }
    // Requests received so far.
    int requests() const { return m_requests; }
    // Stops streaming and closes the connections.
    void stop();

private:
    void serve();
    void answer(int connection);

    Pace m_pace;
    int m_status;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent {0};
    std::atomic<int> m_requests {0};
    std::atomic<bool> m_stopped {false};
    std::thread m_thread;
};

// How a call against an endless body ended.
struct Bounded {
    bool endedFirst = false; // the call ended by itself, before the test gave up on it
    qint64 sent = 0; // what the server had sent by then
    std::exception_ptr failure;

    // True when the call failed with an E.
    template <typename E> bool failedWith() const
    {
        if (!failure)
            return false;
        try {
            std::rethrow_exception(failure);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// Runs the call until it ends, or until the server has sent more than `bound` bytes (a negative
// bound: until the generous limit that only stops a hung test); then the stream stops, so that a
// call that did not end by itself ends now, and the test goes on.
template <typename T> Bounded runAgainst(EndlessBody &body, QCoro::Task<T> call, qint64 bound = -1)
{
    Bounded outcome;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(call);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    pumpUntil([&] { return done || (bound >= 0 && body.sent() > bound); });
    outcome.endedFirst = done;
    outcome.sent = body.sent();
    body.stop();
    pumpUntil([&] { return done; });
    return outcome;
}

} // namespace Tarnwick::Test
