#include "core/async/Async.h"

#include "core/async/Completion.h"

#include <QDebug>
#include <QTimer>
#include <memory>
#include <mutex>

namespace Tarnwick::Core {

QCoro::Task<void> delay(std::chrono::milliseconds duration, std::stop_token stop)
{
    throwIfStopped(stop);
    Completion<void> done;
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    // A coarse timer may end up to 5% early; a wait is never shorter than asked.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [done]() mutable { done.trySetResult(); });
    timer->start(duration);
    std::stop_callback onStop(stop, [done]() mutable { done.trySetCanceled(); });
    try {
        co_await done;
    } catch (...) {
        timer->stop();
        throw;
    }
}

DelayFunction realDelay()
{
    return [](std::chrono::milliseconds d, std::stop_token s) { return delay(d, std::move(s)); };
}

namespace {
std::mutex handlerMutex;
UnobservedHandler &handlerSlot()
{
    static UnobservedHandler handler;
    return handler;
}
} // namespace

void setUnobservedTaskHandler(UnobservedHandler handler)
{
    std::lock_guard lock(handlerMutex);
    handlerSlot() = std::move(handler);
}

void reportUnobserved(std::exception_ptr error, const QString &origin)
{
    UnobservedHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = handlerSlot();
    }
    if (handler) {
        try {
            handler(error, origin);
            return;
        } catch (...) {
        }
    }
    qWarning().noquote() << "Unobserved task failure" << origin << ":" << exceptionTypeName(error)
                         << exceptionMessage(error);
}

namespace {
std::mutex uiHandlerMutex;
UiFailureHandler &uiHandlerSlot()
{
    static UiFailureHandler handler;
    return handler;
}

void handleUiFailure(std::exception_ptr error, const QString &origin) noexcept
{
    try {
        UiFailureHandler handler;
        {
            std::lock_guard lock(uiHandlerMutex);
            handler = uiHandlerSlot();
        }
        if (handler) {
            handler(error);
            return;
        }
        qWarning().noquote() << "Unhandled failure in" << origin << ":" << exceptionTypeName(error)
                             << exceptionMessage(error);
    } catch (...) {
        qWarning().noquote() << "The handler of a failure in" << origin << "failed too.";
    }
}
} // namespace

void setUiFailureHandler(UiFailureHandler handler)
{
    std::lock_guard lock(uiHandlerMutex);
    uiHandlerSlot() = std::move(handler);
}

void reportUiFailure(std::exception_ptr error, const QString &origin)
{
    const ThreadPost ui = ThreadPost::ui();
    if (ui.isCurrent()) {
        handleUiFailure(error, origin);
        return;
    }
    ui.post([error, origin] { handleUiFailure(error, origin); });
}

namespace {
using Report = void (*)(std::exception_ptr, const QString &);

QCoro::Task<void> observe(QCoro::Task<void> task, QString origin, Report report)
{
    try {
        co_await std::move(task);
    } catch (const OperationCanceled &) {
    } catch (...) {
        report(std::current_exception(), origin);
    }
}

QCoro::Task<void> observeStart(std::function<QCoro::Task<void>()> start, QString origin)
{
    try {
        co_await start();
    } catch (const OperationCanceled &) {
    } catch (...) {
        reportUnobserved(std::current_exception(), origin);
    }
}
} // namespace

void startDetached(QCoro::Task<void> task, QString origin)
{
    observe(std::move(task), std::move(origin), &reportUnobserved);
}

void startDetached(std::function<QCoro::Task<void>()> start, QString origin)
{
    observeStart(std::move(start), std::move(origin));
}

void startFromUi(QCoro::Task<void> task, QString origin)
{
    observe(std::move(task), std::move(origin), &reportUiFailure);
}

} // namespace Tarnwick::Core
