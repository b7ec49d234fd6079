#include "ShellSession.h"

#include "core/async/AsyncLock.h"
#include "core/net/DiagnosticHttp.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "shell/Utf8Decoder.h"
#include "shell/cloud/CloudShellException.h"

namespace Tarnwick::Shell {

using Core::Completion;
using Core::WebSocketClient;
using Core::WebSocketError;
using Core::WebSocketException;
using Core::WebSocketMessageType;
using Core::WebSocketState;
using Core::Diagnostics::DiagnosticHttp;
using Core::Diagnostics::DiagnosticLog;

namespace {

const QString Area = QStringLiteral("Shell");
constexpr qsizetype ReceiveBufferSize = 16384;

QCoro::Task<void> forward(Completion<void> from, Completion<void> to)
{
    try {
        co_await from;
        to.trySetResult();
    } catch (...) {
        to.trySetException(std::current_exception());
    }
}

// Waits for a completion, or fails with OperationCanceled when the token stops first.
QCoro::Task<void> awaitCompletion(Completion<void> completion, std::stop_token stop)
{
    Completion<void> either;
    std::stop_callback onStop(stop, [either]() mutable { either.trySetCanceled(); });
    Core::startDetached(forward(completion, either), QStringLiteral("Shell session wait"));
    co_await either;
}

QCoro::Task<void> stopAfter(
    Core::DelayFunction delay, std::chrono::milliseconds limit, std::stop_source target, std::stop_token cancel)
{
    co_await delay(limit, cancel);
    target.request_stop();
}

} // namespace

struct ShellSession::State {
    std::unique_ptr<WebSocketClient> socket;
    OutputWriter writer;
    Utf8Decoder decoder;
    Core::AsyncLock sendLock;
    std::stop_source receiveStop;
    Completion<void> completion;
    bool closing = false;
    bool disposed = false;
    Core::DelayFunction delay;
};

QCoro::Task<std::shared_ptr<ShellSession>> ShellSession::connectAsync(
    QUrl address, OutputWriter writer, std::stop_token stop, ShellSessionOptions options)
{
    auto socket = std::make_unique<WebSocketClient>(
        Core::WebSocketClientOptions {options.keepAliveInterval, options.extraCaCertificates});
    std::exception_ptr failure;
    try {
        co_await socket->connectAsync(address, stop);
    } catch (const WebSocketException &) {
        failure = std::current_exception();
    }
    if (failure) {
        socket.reset();
        DiagnosticLog::error(Area, QStringLiteral("Connect to ") + DiagnosticHttp::where(address), failure);
        throw CloudShellException(
            QStringLiteral("Could not connect to the Cloud Shell terminal. Check your network, then try again."),
            failure);
    }
    DiagnosticLog::write(Area, QStringLiteral("Connected to ") + DiagnosticHttp::where(address));
    co_return std::make_shared<ShellSession>(std::move(socket), std::move(writer), std::move(options.delay));
}

ShellSession::ShellSession(std::unique_ptr<WebSocketClient> socket, OutputWriter writer, Core::DelayFunction delay)
    : m_state(std::make_shared<State>())
{
    m_state->socket = std::move(socket);
    m_state->writer = std::move(writer);
    m_state->delay = delay ? std::move(delay) : Core::realDelay();
    Core::startDetached(receiveUntilClosedAsync(m_state), QStringLiteral("Cloud Shell receive loop"));
}

ShellSession::~ShellSession()
{
    // Normally disposed first; otherwise the loop is stopped and ends on its own, holding the state.
    if (!m_state->disposed) {
        m_state->closing = true;
        m_state->receiveStop.request_stop();
        if (m_state->socket)
            m_state->socket->abort();
    }
}

Completion<void> ShellSession::completion() const
{
    return m_state->completion;
}

QCoro::Task<void> ShellSession::receiveUntilClosedAsync(std::shared_ptr<State> state)
{
    try {
        co_await receiveAsync(state);
        state->completion.trySetResult();
    } catch (...) {
        const auto failure = std::current_exception();
        if (state->closing) {
            DiagnosticLog::write(
                Area, QStringLiteral("The terminal stopped while closing: ") + Core::exceptionTypeName(failure));
            state->completion.trySetResult();
        } else {
            state->completion.trySetException(failure);
        }
    }
}

QCoro::Task<void> ShellSession::receiveAsync(std::shared_ptr<State> state)
{
    const auto stop = state->receiveStop.get_token();
    auto *socket = state->socket.get();
    while (socket->state() == WebSocketState::Open || socket->state() == WebSocketState::CloseSent) {
        Core::WebSocketReceiveResult result;
        try {
            result = co_await socket->receiveAsync(ReceiveBufferSize, stop);
        } catch (const WebSocketException &e) {
            if (e.errorCode() != WebSocketError::ConnectionClosedPrematurely)
                throw;
            DiagnosticLog::write(Area, QStringLiteral("The terminal closed without saying goodbye"));
            co_return;
        }
        if (result.messageType == WebSocketMessageType::Close) {
            DiagnosticLog::write(Area,
                QStringLiteral("The terminal closed: ")
                    + (result.closeStatus ? Core::webSocketCloseStatusName(*result.closeStatus) : QString()));
            if (socket->state() == WebSocketState::CloseReceived)
                co_await socket->closeOutputAsync(1000, QStringLiteral("Closed"));
            co_return;
        }
        // Frame boundaries mean nothing here: a character may end in the next frame.
        const QString text = state->decoder.decode(result.data.constData(), result.data.size());
        if (!text.isEmpty())
            state->writer(text);
    }
}

QCoro::Task<void> ShellSession::sendAsync(QString text, std::stop_token stop)
{
    auto state = m_state;
    if (text.isEmpty() || !state->socket || state->socket->state() != WebSocketState::Open)
        co_return;
    auto holder = co_await state->sendLock.lockAsync(stop);
    co_await state->socket->sendAsync(text.toUtf8(), WebSocketMessageType::Text, true, stop);
}

QCoro::Task<void> ShellSession::closeAsync()
{
    auto state = m_state;
    state->closing = true;
    auto *socket = state->socket.get();
    if (!socket)
        co_return;
    if (socket->state() == WebSocketState::Open || socket->state() == WebSocketState::CloseReceived) {
        std::stop_source limit;
        std::stop_source endTimer;
        Core::startDetached(stopAfter(state->delay, closeTimeLimit, limit, endTimer.get_token()),
            QStringLiteral("Cloud Shell close time limit"));
        try {
            co_await socket->closeOutputAsync(1000, QStringLiteral("Closed"), limit.get_token());
            co_await awaitCompletion(state->completion, limit.get_token());
        } catch (...) {
            DiagnosticLog::error(Area, QStringLiteral("Close the terminal"), std::current_exception());
        }
        endTimer.request_stop();
    }
    state->receiveStop.request_stop();
    socket->abort();
    try {
        co_await state->completion;
    } catch (...) {
        DiagnosticLog::error(Area, QStringLiteral("Stop reading the terminal"), std::current_exception());
    }
}

QCoro::Task<void> ShellSession::disposeAsync()
{
    auto state = m_state;
    if (state->disposed)
        co_return;
    co_await closeAsync();
    state->disposed = true;
    state->socket.reset();
}

} // namespace Tarnwick::Shell
