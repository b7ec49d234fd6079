#pragma once

#include "shell/IShellConnection.h"
#include "shell/ShellKind.h"
#include "shell/cloud/CloudShellClient.h"
#include "shell/cloud/CloudShellTerminal.h"
#include "shell/cloud/ShellSession.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell {

// A tab's connection to a Cloud Shell terminal: the REST client that made it and resizes it,
// and the WebSocket session that carries the keys and the output.
class CloudShellConnection final : public IShellConnection {
public:
    using ConnectFunction
        = std::function<QCoro::Task<std::shared_ptr<ShellSession>>(QUrl address, OutputWriter writer, std::stop_token)>;

    // The whole opening: settings, console, terminal, then the socket. connect replaces
    // ShellSession::connectAsync when given. Failures reach the caller as they are.
    static QCoro::Task<std::shared_ptr<CloudShellConnection>> openAsync(std::shared_ptr<CloudShellClient> client,
        std::optional<ShellKind> shell, int columns, int rows, OutputWriter writer, StatusWriter status,
        std::stop_token stop, ConnectFunction connect = nullptr);

    CloudShellConnection(
        std::shared_ptr<CloudShellClient> client, CloudShellTerminal terminal, std::shared_ptr<ShellSession> session);

    const std::shared_ptr<CloudShellClient> &client() const { return m_client; }
    const CloudShellTerminal &terminal() const { return m_terminal; }
    const std::shared_ptr<ShellSession> &session() const { return m_session; }

    QCoro::Task<void> sendAsync(QString text, std::stop_token stop) override;
    QCoro::Task<void> resizeAsync(int columns, int rows, std::stop_token stop) override;
    Core::Completion<void> completion() const override;
    QCoro::Task<void> disposeAsync() override;

private:
    std::shared_ptr<CloudShellClient> m_client;
    CloudShellTerminal m_terminal;
    std::shared_ptr<ShellSession> m_session;
};

} // namespace Tarnwick::Shell
