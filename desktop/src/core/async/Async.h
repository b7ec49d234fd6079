#pragma once

#include "core/Error.h"
#include "core/async/ThreadPost.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <coroutine>
#include <functional>
#include <stop_token>

namespace Tarnwick::Core {

// Waits the given time on the current thread's event loop; throws OperationCanceled when the
// token is stopped first (or already stopped).
QCoro::Task<void> delay(std::chrono::milliseconds duration, std::stop_token stop = {});

// A replaceable wait, so that tests can run polling code without real waits.
using DelayFunction = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;
DelayFunction realDelay();

// co_await resumeOnUi(); continues on the UI thread (at once when already there).
struct ResumeOnUi {
    bool await_ready() const noexcept { return ThreadPost::ui().isCurrent(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        ThreadPost::ui().post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
inline ResumeOnUi resumeOnUi() { return {}; }

// Throws OperationCanceled when the token has been stopped.
inline void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw OperationCanceled();
}

// Where failures of detached tasks go; the crash handler replaces the default (a warning).
using UnobservedHandler = std::function<void(std::exception_ptr, const QString &origin)>;
void setUnobservedTaskHandler(UnobservedHandler handler);
void reportUnobserved(std::exception_ptr error, const QString &origin);

// Runs a task nobody awaits; its failure goes to the unobserved-task handler, never lost.
// A cancellation is an expected end and is not reported.
void startDetached(QCoro::Task<void> task, QString origin = {});
void startDetached(std::function<QCoro::Task<void>()> start, QString origin = {});

// Where failures go that escaped a UI callback (an invokable, slot or queued lambda, or a task one of them
// started): the crash handler replaces the default (a warning). The handler runs on the UI thread.
using UiFailureHandler = std::function<void(std::exception_ptr)>;
void setUiFailureHandler(UiFailureHandler handler);
void reportUiFailure(std::exception_ptr error, const QString &origin);

// Runs a task that a UI callback started and nobody awaits; its failure goes to the UI failure handler,
// as a failure of the callback itself would. A cancellation is not reported.
void startFromUi(QCoro::Task<void> task, QString origin = {});

// The boundary of a UI callback: runs the body and hands any failure to the UI failure handler, so that
// no exception reaches the Qt or QML frame that called it.
template <typename Body>
void uiBoundary(const QString &origin, Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const OperationCanceled &) {
    } catch (...) {
        reportUiFailure(std::current_exception(), origin);
    }
}

} // namespace Tarnwick::Core
