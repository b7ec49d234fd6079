#include "shell/tab/InputQueue.h"
#include "core/Error.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <thread>

using namespace Tarnwick::Shell;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

TEST(InputQueue, ReaderWakesForWritesFromOtherThreadsAndTakesThemJoined)
{
    InputQueue queue;
    std::optional<bool> woke;
    auto reader = [](InputQueue *q, std::optional<bool> *result) -> QCoro::Task<void> {
        *result = co_await q->waitToReadAsync({});
    }(&queue, &woke);
    std::thread writer([&] {
        queue.tryWrite(QStringLiteral("a"));
        queue.tryWrite(QStringLiteral("b"));
    });
    writer.join();
    ASSERT_TRUE(pumpUntil([&] { return woke.has_value(); }));
    EXPECT_TRUE(*woke);
    EXPECT_EQ(queue.takeAll(), QStringLiteral("ab"));

    queue.tryWrite(QStringLiteral("dropped"));
    queue.complete();
    EXPECT_FALSE(queue.tryWrite(QStringLiteral("late")));
    EXPECT_FALSE(run(queue.waitToReadAsync({})));
}

TEST(InputQueue, StoppingTheReaderCancelsItsWait)
{
    InputQueue queue;
    std::stop_source stop;
    auto waiting = queue.waitToReadAsync(stop.get_token());
    stop.request_stop();
    EXPECT_THROW(run(std::move(waiting)), Tarnwick::Core::OperationCanceled);
}
