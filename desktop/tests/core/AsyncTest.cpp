#include "core/async/Async.h"
#include "core/async/AsyncLock.h"
#include "core/async/Completion.h"
#include "core/async/StopBridge.h"
#include "support/EventLoop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Tarnwick::Core;
using namespace std::chrono_literals;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

TEST(Completion, ManyAwaitersGetTheResultOnTheirOwnThread)
{
    Completion<int> done;
    std::vector<int> results;
    std::vector<QThread *> threads;
    auto awaitIt = [&]() -> QCoro::Task<void> {
        results.push_back(co_await done);
        threads.push_back(QThread::currentThread());
    };
    startDetached(awaitIt());
    startDetached(awaitIt());
    std::thread producer([done]() mutable { done.trySetResult(42); });
    producer.join();
    EXPECT_TRUE(results.empty()) << "continuations must be posted, never run on the completing thread";
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<int> {42, 42}));
    for (auto *t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_FALSE(done.trySetResult(7)) << "one-shot";
    EXPECT_EQ(run([&]() -> QCoro::Task<int> { co_return co_await done; }()), 42);
}

TEST(Completion, ExceptionReachesEveryAwaiter)
{
    Completion<void> done;
    done.trySetException(std::make_exception_ptr(Error("Broken.")));
    auto awaitIt = [&]() -> QCoro::Task<QString> {
        try {
            co_await done;
        } catch (const Error &e) {
            co_return e.message();
        }
        co_return QString();
    };
    EXPECT_EQ(run(awaitIt()), "Broken.");
    EXPECT_EQ(run(awaitIt()), "Broken.");
}

TEST(Delay, CompletesAndIsCancellable)
{
    run(delay(1ms));

    std::stop_source source;
    std::thread stopper([&] { source.request_stop(); });
    stopper.join();
    EXPECT_THROW(run(delay(1h, source.get_token())), OperationCanceled);

    std::stop_source later;
    bool canceled = false;
    auto waiter = [&]() -> QCoro::Task<void> {
        try {
            co_await delay(1h, later.get_token());
        } catch (const OperationCanceled &) {
            canceled = true;
        }
    };
    startDetached(waiter());
    std::thread([&] { later.request_stop(); }).join();
    EXPECT_TRUE(pumpUntil([&] { return canceled; }));
}

TEST(Delay, NeverEndsBeforeTheAskedTime)
{
    // Waits of many lengths at once, so that a timer allowed to fire early shows it in one of them.
    std::vector<std::chrono::steady_clock::duration> shortBy;
    auto wait = [&](std::chrono::milliseconds length) -> QCoro::Task<void> {
        const auto start = std::chrono::steady_clock::now();
        co_await delay(length);
        const auto took = std::chrono::steady_clock::now() - start;
        if (took < length)
            shortBy.push_back(length - took);
    };
    std::vector<QCoro::Task<void>> waits;
    for (int i = 0; i < 40; ++i)
        waits.push_back(wait(std::chrono::milliseconds(100 + 23 * i)));
    for (auto &w : waits)
        run(std::move(w));
    EXPECT_TRUE(shortBy.empty()) << shortBy.size() << " waits ended early";
}

TEST(ResumeOnUi, HopsFromAWorkerThreadBack)
{
    QThread *after = nullptr;
    Completion<void> fromWorker;
    auto task = [&]() -> QCoro::Task<void> {
        co_await fromWorker;
        co_await resumeOnUi();
        after = QThread::currentThread();
    };
    startDetached(task());
    std::thread([fromWorker]() mutable { fromWorker.trySetResult(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return after != nullptr; }));
    EXPECT_EQ(after, QCoreApplication::instance()->thread());
}

TEST(StartDetached, HandsFailuresToTheHandlerButNotCancellations)
{
    std::vector<QString> seen;
    setUnobservedTaskHandler(
        [&](std::exception_ptr e, const QString &origin) { seen.push_back(origin + ":" + exceptionMessage(e)); });
    Completion<void> gate;
    auto failing = [&]() -> QCoro::Task<void> {
        co_await gate;
        throw Error("Lost?");
    };
    auto canceled = [&]() -> QCoro::Task<void> {
        co_await gate;
        throw OperationCanceled();
    };
    startDetached(failing(), "one");
    startDetached(canceled(), "two");
    startDetached(
        []() -> QCoro::Task<void> {
            throw Error("At once.");
            co_return;
        },
        "three");
    gate.trySetResult();
    pumpUntil([&] { return seen.size() == 2; });
    QCoreApplication::processEvents();
    setUnobservedTaskHandler({});
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<QString> {"one:Lost?", "three:At once."}));
}

// A UI callback's failure reaches the UI failure handler on the UI thread, even when reported on a worker.
TEST(StartFromUi, HandsFailuresToTheUiHandlerOnTheUiThread)
{
    std::vector<QString> seen;
    std::vector<QThread *> threads;
    setUiFailureHandler([&](std::exception_ptr e) {
        seen.push_back(exceptionMessage(e));
        threads.push_back(QThread::currentThread());
    });
    Completion<void> gate;
    auto failing = [&]() -> QCoro::Task<void> {
        co_await gate;
        throw Error("Task.");
    };
    auto canceled = []() -> QCoro::Task<void> {
        throw OperationCanceled();
        co_return;
    };
    startFromUi(failing(), "one");
    startFromUi(canceled(), "two");
    uiBoundary("three", [] { throw Error("Slot."); });
    uiBoundary("four", [] { throw OperationCanceled(); });
    std::thread([] { uiBoundary("five", [] { throw Error("Worker."); }); }).join();
    gate.trySetResult();
    pumpUntil([&] { return seen.size() == 3; });
    QCoreApplication::processEvents();
    setUiFailureHandler({});
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<QString> {"Slot.", "Task.", "Worker."}));
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(AsyncLock, GrantsInOrderAndCancelledWaitersTakeNothing)
{
    AsyncLock lock;
    std::vector<QString> order;
    std::stop_source cancelSecond;

    auto first = run(lock.lockAsync());
    EXPECT_TRUE(lock.isLocked());

    auto waiter = [&](QString name, std::stop_token stop) -> QCoro::Task<void> {
        try {
            auto holder = co_await lock.lockAsync(stop);
            order.push_back(name);
        } catch (const OperationCanceled &) {
            order.push_back(name + " canceled");
        }
    };
    startDetached(waiter("second", cancelSecond.get_token()));
    startDetached(waiter("third", {}));
    EXPECT_EQ(lock.waiting(), 2u);

    std::thread([&] { cancelSecond.request_stop(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 1; }));
    EXPECT_EQ(order[0], "second canceled");
    EXPECT_EQ(lock.waiting(), 1u);
    EXPECT_TRUE(lock.isLocked());

    first.release();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order[1], "third");
    EXPECT_FALSE(lock.isLocked()) << "the third holder released at the end of its scope";

    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(run(lock.lockAsync(already.get_token())), OperationCanceled);
    EXPECT_FALSE(lock.isLocked());
}

TEST(StopBridge, AbortsANetworkReplyOnItsThread)
{
    QTcpServer server; // accepts and never answers
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QNetworkAccessManager manager;
    auto *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    std::stop_source source;
    auto bridge = StopBridge::abortReply(source.get_token(), reply);
    std::thread([&] { source.request_stop(); }).join();
    EXPECT_FALSE(reply->isFinished()) << "the abort is posted, not run on the stopping thread";
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
}
