#include "desktop-ui/mvvm/AsyncCommand.h"

#include <core/async/Async.h>
#include <core/Error.h>

namespace Tarnwick::Desktop {

CancelCommand::CancelCommand(AsyncCommand *command)
    : QObject(command)
    , m_command(command)
{
}

bool CancelCommand::canExecute() const
{
    return m_command->supportsCancel() && m_command->isRunning() && !m_command->isCancellationRequested();
}

void CancelCommand::execute(const QVariant &)
{
    if (canExecute())
        m_command->cancel();
}

AsyncCommand::AsyncCommand(Body body, QObject *parent)
    : QObject(parent)
    , m_body(std::move(body))
    , m_cancel(this)
{
    connect(this, &AsyncCommand::isRunningChanged, &m_cancel, &CancelCommand::canExecuteChanged);
    connect(this, &AsyncCommand::isCancellationRequestedChanged, &m_cancel, &CancelCommand::canExecuteChanged);
}

AsyncCommand *AsyncCommand::withoutCancel(std::function<QCoro::Task<void>(QVariant)> body, QObject *parent)
{
    auto *command = new AsyncCommand(
        [body = std::move(body)](QVariant parameter, std::stop_token) { return body(std::move(parameter)); }, parent);
    command->m_supportsCancel = false;
    return command;
}

void AsyncCommand::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit isRunningChanged();
    emit canExecuteChanged();
}

void AsyncCommand::setCanRun(std::function<bool()> condition)
{
    m_canRun = std::move(condition);
    emit canExecuteChanged();
}

void AsyncCommand::execute(const QVariant &parameter)
{
    if (!canExecute())
        return;
    Core::startFromUi(executeAsync(parameter), QStringLiteral("AsyncCommand"));
}

QCoro::Task<void> AsyncCommand::executeAsync(QVariant parameter)
{
    if (!canExecute())
        co_return;
    auto stop = std::make_shared<std::stop_source>();
    m_stop = stop;
    setRunning(true);
    QPointer<AsyncCommand> self(this);
    std::exception_ptr failure;
    // The body is copied into this frame: a run may outlive the command.
    const Body body = m_body;
    try {
        co_await body(std::move(parameter), stop->get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_stop == stop) {
        m_stop.reset();
        setRunning(false);
        if (stop->stop_requested())
            emit isCancellationRequestedChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AsyncCommand::cancel()
{
    if (!m_stop || m_stop->stop_requested())
        return;
    m_stop->request_stop();
    emit isCancellationRequestedChanged();
}

} // namespace Tarnwick::Desktop
