#include "CloudShellConnection.h"

namespace Tarnwick::Shell {

namespace {

QCoro::Task<void> writeStatus(StatusWriter status, QString line)
{
    status(line);
    co_return;
}

} // namespace

QCoro::Task<std::shared_ptr<CloudShellConnection>> CloudShellConnection::openAsync(
    std::shared_ptr<CloudShellClient> client, std::optional<ShellKind> shell, int columns, int rows,
    OutputWriter writer, StatusWriter status, std::stop_token stop, ConnectFunction connect)
{
    CloudShellClient::StatusFunction statusFunction;
    if (status)
        statusFunction = [status](QString line) { return writeStatus(status, std::move(line)); };
    CloudShellTerminal terminal = co_await client->openAsync(shell, columns, rows, statusFunction, stop);
    if (status)
        status(QStringLiteral("Connecting to the terminal"));
    // Not a conditional expression: g++ 12 destroys a temporary of a conditional co_await twice.
    std::shared_ptr<ShellSession> session;
    if (connect)
        session = co_await connect(terminal.socketUri, writer, stop);
    else
        session = co_await ShellSession::connectAsync(terminal.socketUri, writer, stop);
    co_return std::make_shared<CloudShellConnection>(std::move(client), std::move(terminal), std::move(session));
}

CloudShellConnection::CloudShellConnection(
    std::shared_ptr<CloudShellClient> client, CloudShellTerminal terminal, std::shared_ptr<ShellSession> session)
    : m_client(std::move(client))
    , m_terminal(std::move(terminal))
    , m_session(std::move(session))
{
}

QCoro::Task<void> CloudShellConnection::sendAsync(QString text, std::stop_token stop)
{
    return m_session->sendAsync(std::move(text), std::move(stop));
}

QCoro::Task<void> CloudShellConnection::resizeAsync(int columns, int rows, std::stop_token stop)
{
    return m_client->resizeAsync(m_terminal, columns, rows, std::move(stop));
}

Core::Completion<void> CloudShellConnection::completion() const
{
    return m_session->completion();
}

QCoro::Task<void> CloudShellConnection::disposeAsync()
{
    return m_session->disposeAsync();
}

} // namespace Tarnwick::Shell
