#pragma once

#include "core/async/Async.h"
#include "core/async/Completion.h"
#include "core/net/WebSocketClient.h"
#include "shell/IShellConnection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <stop_token>

namespace Tarnwick::Shell {

struct ShellSessionOptions {
    std::chrono::milliseconds keepAliveInterval {std::chrono::seconds(30)};
    // Trusted beside the system's roots (tests); verification stays on.
    QList<QSslCertificate> extraCaCertificates;
    // The wait behind the close's time limit; the real clock when empty.
    Core::DelayFunction delay;
};

// The WebSocket to one Cloud Shell terminal: keys go out as text frames, and whatever the
// terminal sends, text or binary, goes through one UTF-8 decoder to the tab's writer.
// Lives on the UI thread.
class ShellSession {
public:
    static constexpr std::chrono::milliseconds closeTimeLimit {std::chrono::seconds(2)};

    // Fails with CloudShellException when the socket cannot be opened.
    static QCoro::Task<std::shared_ptr<ShellSession>> connectAsync(
        QUrl address, OutputWriter writer, std::stop_token stop, ShellSessionOptions options = {});

    // Takes a connected socket and starts reading it at once.
    ShellSession(std::unique_ptr<Core::WebSocketClient> socket, OutputWriter writer, Core::DelayFunction delay = {});
    ~ShellSession();
    ShellSession(const ShellSession &) = delete;
    ShellSession &operator=(const ShellSession &) = delete;

    QCoro::Task<void> sendAsync(QString text, std::stop_token stop = {});
    // Never fails for socket errors.
    QCoro::Task<void> closeAsync();
    QCoro::Task<void> disposeAsync();
    // Completes when the terminal ends; fails when reading failed for a reason other than closing.
    Core::Completion<void> completion() const;

private:
    struct State;
    static QCoro::Task<void> receiveUntilClosedAsync(std::shared_ptr<State> state);
    static QCoro::Task<void> receiveAsync(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace Tarnwick::Shell
