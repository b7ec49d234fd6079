#pragma once

#include "core/async/Async.h"
#include "core/async/AsyncLock.h"
#include "core/identity/TokenCredential.h"
#include "shell/ShellKind.h"
#include "shell/cloud/CloudShellJsonContext.h"
#include "shell/cloud/CloudShellSettings.h"
#include "shell/cloud/CloudShellTerminal.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {
class HttpClient;
}

namespace Tarnwick::Shell {

// Where the client finds Azure; tests point these at fakes on 127.0.0.1.
struct CloudShellEndpoints {
    QString resourceManager;
    // The service-management resource; the token scope is this followed by "/.default".
    QString resource;
    // The page on which a user sets up Cloud Shell, named in messages.
    QString cloudShellPage;

    static CloudShellEndpoints azure();
};

// Gets a Cloud Shell terminal: reads the user's settings, provisions the console over the
// Resource Manager, creates a terminal on the console and resizes it later.
class CloudShellClient {
public:
    using StatusFunction = std::function<QCoro::Task<void>(QString)>;
    using Headers = QMap<QString, QString>;

    struct Response {
        QString body;
        int status = 0;
    };

    CloudShellClient(std::shared_ptr<Core::TokenCredential> credential,
        std::shared_ptr<Core::HttpClient> http = nullptr, std::optional<QString> tenantId = std::nullopt,
        Core::DelayFunction delay = nullptr, std::optional<CloudShellEndpoints> endpoints = std::nullopt);

    QCoro::Task<CloudShellTerminal> openAsync(
        std::optional<ShellKind> shell, int columns, int rows, StatusFunction status, std::stop_token stop = {});
    QCoro::Task<CloudShellSettings> getSettingsAsync(std::stop_token stop = {});
    QCoro::Task<QUrl> provisionAsync(CloudShellSettings settings, std::stop_token stop = {});
    QCoro::Task<CloudShellTerminal> createTerminalAsync(
        QUrl console, ShellKind shell, int columns, int rows, std::stop_token stop = {});
    QCoro::Task<void> resizeAsync(CloudShellTerminal terminal, int columns, int rows, std::stop_token stop = {});

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const CloudShellEndpoints &endpoints() const { return m_endpoints; }

    // The terminal's WebSocket address; fails with the unknown-address message.
    static QUrl socketOf(const QString &console, const CloudShellTerminalResponse &answer,
        const QString &cloudShellPage = CloudShellEndpoints::azure().cloudShellPage);
    static void ensure(int status, const QString &body, const QString &action);
    static std::optional<CloudShellError> errorOf(const QString &body);
    template <typename T> static std::optional<T> parse(const QString &body)
    {
        return CloudShellJsonContext::parse<T>(body);
    }
    // "NotFound", "ServiceUnavailable", ... or the number.
    static QString statusName(int status);

private:
    QCoro::Task<Response> sendAsync(QByteArray method, QUrl address, std::optional<QString> body,
        std::optional<Headers> headers, std::stop_token stop);
    QCoro::Task<QString> tokenAsync(std::stop_token stop);
    QString notSetUpMessage() const;
    QString couldNotStartMessage() const;
    QString managementAddress(const QString &path) const;

    std::shared_ptr<Core::TokenCredential> m_credential;
    std::shared_ptr<Core::HttpClient> m_http;
    std::optional<QString> m_tenantId;
    Core::DelayFunction m_delay;
    CloudShellEndpoints m_endpoints;
    Core::AsyncLock m_tokenLock;
    std::optional<Core::AccessToken> m_cachedToken;
};

} // namespace Tarnwick::Shell
