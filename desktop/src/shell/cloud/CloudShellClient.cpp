#include "CloudShellClient.h"

#include "core/config/Configuration.h"
#include "core/net/DiagnosticHttp.h"
#include "core/net/HttpClient.h"
#include "core/net/SharedHttpClient.h"
#include "shell/cloud/CloudShellException.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

namespace Tarnwick::Shell {

using namespace std::chrono_literals;
using Core::HttpClient;
using Core::HttpRequest;

namespace {

constexpr char ApiVersion[] = "2025-09-01-preview";
constexpr char TerminalApiVersion[] = "2019-01-01";
constexpr int MaxPolls = 30;
constexpr int MaxTerminalAttempts = 10;

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// Service text shown in the terminal must not be able to move the cursor or change modes.
QString withoutControls(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            result.append(c);
    return result;
}

bool isHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    return std::all_of(name.begin(), name.end(),
        [](QChar c) { return c.unicode() > 32 && c.unicode() < 127 && !separators.contains(c); });
}

bool isSafeHeaderValue(const QString &value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(u'\0'));
}

int clampSize(int value, int fallback)
{
    return value <= 0 ? fallback : std::min(value, 1000);
}

// The services' answers are small JSON documents.
constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;

std::shared_ptr<HttpClient> sharedHttpClient()
{
    static Core::SharedHttpClient client([] { return std::make_shared<HttpClient>(); });
    return client.get();
}

} // namespace

CloudShellEndpoints CloudShellEndpoints::azure()
{
    return {QString::fromLatin1(Core::Configuration::ResourceManager),
        QString::fromLatin1(Core::Configuration::CloudShellResource),
        QString::fromLatin1(Core::Configuration::CloudShellPage)};
}

CloudShellClient::CloudShellClient(std::shared_ptr<Core::TokenCredential> credential, std::shared_ptr<HttpClient> http,
    std::optional<QString> tenantId, Core::DelayFunction delay, std::optional<CloudShellEndpoints> endpoints)
    : m_credential(std::move(credential))
    , m_http(http ? std::move(http) : sharedHttpClient())
    , m_delay(delay ? std::move(delay) : Core::realDelay())
    , m_endpoints(endpoints ? std::move(*endpoints) : CloudShellEndpoints::azure())
{
    if (tenantId && !tenantId->trimmed().isEmpty())
        m_tenantId = tenantId->trimmed();
}

QString CloudShellClient::notSetUpMessage() const
{
    return QStringLiteral("Cloud Shell is not set up for this account yet. Open ") + m_endpoints.cloudShellPage
        + QStringLiteral(" once, choose Bash or PowerShell and how to keep files, then try again here.");
}

QString CloudShellClient::couldNotStartMessage() const
{
    return QStringLiteral("Cloud Shell could not start. Try again in a minute, or open ") + m_endpoints.cloudShellPage
        + QStringLiteral(" to see why.");
}

QString CloudShellClient::managementAddress(const QString &path) const
{
    return withoutTrailingSlashes(m_endpoints.resourceManager) + path;
}

QCoro::Task<QString> CloudShellClient::tokenAsync(std::stop_token stop)
{
    auto holder = co_await m_tokenLock.lockAsync(stop);
    if (m_cachedToken && m_cachedToken->expiresOn > QDateTime::currentDateTimeUtc().addSecs(5 * 60)) {
        // A copy: co_return moves from what it is given.
        QString cached = m_cachedToken->token;
        co_return cached;
    }
    Core::TokenRequestContext context;
    context.scopes = QStringList {m_endpoints.resource + QStringLiteral("/.default")};
    context.tenantId = m_tenantId;
    Core::AccessToken token = co_await m_credential->getTokenAsync(context, stop);
    m_cachedToken = token;
    co_return token.token;
}

QCoro::Task<CloudShellClient::Response> CloudShellClient::sendAsync(
    QByteArray method, QUrl address, std::optional<QString> body, std::optional<Headers> headers, std::stop_token stop)
{
    const QString token = co_await tokenAsync(stop);
    HttpRequest request(method, address);
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Accept", "application/json");
    if (headers) {
        for (auto it = headers->cbegin(); it != headers->cend(); ++it) {
            // Values come from the service's answers: nothing may start another header line.
            if (isHeaderName(it.key()) && isSafeHeaderValue(it.value()))
                request.setHeader(it.key().toLatin1(), it.value().toUtf8());
        }
    }
    if (body)
        request.setBody(body->toUtf8(), "application/json; charset=utf-8");
    auto response = co_await Core::Diagnostics::DiagnosticHttp::sendAsync(*m_http, std::move(request), stop);
    Response result;
    result.status = response.statusCode();
    result.body = co_await response.readTextAsync(stop, MaxAnswerBytes);
    co_return result;
}

std::optional<CloudShellError> CloudShellClient::errorOf(const QString &body)
{
    const auto response = parse<CloudShellErrorResponse>(body);
    if (!response || !response->error)
        return std::nullopt;
    return response->error;
}

void CloudShellClient::ensure(int status, const QString &body, const QString &action)
{
    if (status >= 200 && status <= 299)
        return;
    const auto error = errorOf(body);
    const QString detail = error && error->message
        ? withoutControls(*error->message)
        : QStringLiteral("Azure answered %1 %2.").arg(status).arg(statusName(status));
    if (status == 401 || status == 403)
        throw CloudShellException(QStringLiteral("Azure would not let this account ") + action + QStringLiteral(": ")
            + detail + QStringLiteral(" Sign in again, or check that your account can use Cloud Shell."));
    throw CloudShellException(QStringLiteral("Could not ") + action + QStringLiteral(": ") + detail);
}

QCoro::Task<CloudShellSettings> CloudShellClient::getSettingsAsync(std::stop_token stop)
{
    const Response answer = co_await sendAsync("GET",
        QUrl(managementAddress(
            QStringLiteral("/providers/Microsoft.Portal/userSettings/cloudconsole?api-version=%1").arg(ApiVersion))),
        std::nullopt, std::nullopt, stop);
    if (answer.status == 404)
        throw CloudShellException(notSetUpMessage());
    ensure(answer.status, answer.body, QStringLiteral("read your Cloud Shell settings"));
    const auto settings = parse<CloudShellSettingsResponse>(answer.body);
    if (!settings || !settings->properties)
        throw CloudShellException(notSetUpMessage());
    const auto &properties = *settings->properties;
    CloudShellSettings result;
    result.preferredShell = properties.preferredShellType
            && properties.preferredShellType->compare(QLatin1String("bash"), Qt::CaseInsensitive) == 0
        ? ShellKind::Bash
        : ShellKind::PowerShell;
    if (properties.preferredLocation && !properties.preferredLocation->trimmed().isEmpty())
        result.location = properties.preferredLocation->trimmed();
    result.ephemeral = properties.sessionType
        && properties.sessionType->compare(QLatin1String("Ephemeral"), Qt::CaseInsensitive) == 0;
    co_return result;
}

QCoro::Task<QUrl> CloudShellClient::provisionAsync(CloudShellSettings settings, std::stop_token stop)
{
    const QUrl address(managementAddress(
        QStringLiteral("/providers/Microsoft.Portal/consoles/default?api-version=%1").arg(ApiVersion)));
    std::optional<Headers> headers;
    if (settings.location)
        headers = Headers {{QStringLiteral("x-ms-console-preferred-location"), *settings.location}};
    const QString body = QStringLiteral("{\"properties\":{\"osType\":\"linux\"}}");

    Response answer = co_await sendAsync("PUT", address, body, headers, stop);
    if (answer.status == 409) {
        const auto error = errorOf(answer.body);
        if (error && error->code == QStringLiteral("DeploymentOsTypeConflict")) {
            co_await sendAsync("DELETE", address, std::nullopt, headers, stop);
            answer = co_await sendAsync("PUT", address, body, headers, stop);
        }
    }

    for (int attempt = 1;; ++attempt) {
        ensure(answer.status, answer.body, QStringLiteral("start Cloud Shell"));
        const auto console = parse<CloudShellConsoleResponse>(answer.body);
        const auto properties = console ? console->properties : std::nullopt;
        const QString state = properties ? properties->provisioningState.value_or(QString()) : QString();
        if (state.compare(QLatin1String("Succeeded"), Qt::CaseInsensitive) == 0 && properties->uri) {
            const QUrl uri(*properties->uri, QUrl::StrictMode);
            if (uri.isValid() && !uri.isRelative() && !uri.host().isEmpty()) {
                // The console receives the bearer token: only over TLS, except on this computer.
                if (!HttpClient::isAcceptableAddress(uri))
                    throw CloudShellException(
                        QStringLiteral("Cloud Shell gave a console address that is not secure. Try again in a "
                                       "minute, or open ")
                        + m_endpoints.cloudShellPage + QStringLiteral("."));
                co_return uri;
            }
        }
        if (state.compare(QLatin1String("Failed"), Qt::CaseInsensitive) == 0 || attempt >= MaxPolls)
            throw CloudShellException(couldNotStartMessage());
        co_await m_delay(1s, stop);
        answer = co_await sendAsync("GET", address, std::nullopt, headers, stop);
    }
}

QCoro::Task<CloudShellTerminal> CloudShellClient::createTerminalAsync(
    QUrl console, ShellKind shell, int columns, int rows, std::stop_token stop)
{
    const QString consoleText = withoutTrailingSlashes(console.toString(QUrl::FullyEncoded));
    const QUrl address(consoleText
        + QStringLiteral("/terminals?cols=%1&rows=%2&version=%3&shell=%4")
              .arg(clampSize(columns, 80))
              .arg(clampSize(rows, 24))
              .arg(QLatin1String(TerminalApiVersion))
              .arg(shell == ShellKind::Bash ? QLatin1String("bash") : QLatin1String("pwsh")));
    const Headers headers {{QStringLiteral("Referer"), consoleText}};

    Response answer;
    for (int attempt = 1;; ++attempt) {
        answer = co_await sendAsync("POST", address, QStringLiteral("{}"), headers, stop);
        const bool retry = attempt < MaxTerminalAttempts
            && (answer.status == 503 || answer.status == 504 || (answer.status >= 500 && !errorOf(answer.body)));
        if (!retry)
            break;
        co_await m_delay(std::chrono::seconds(attempt), stop);
    }
    ensure(answer.status, answer.body, QStringLiteral("open a terminal"));
    const auto terminal = parse<CloudShellTerminalResponse>(answer.body);
    if (!terminal || !terminal->id || terminal->id->trimmed().isEmpty())
        throw CloudShellException(QStringLiteral("Cloud Shell opened no terminal. Try again in a minute."));

    CloudShellTerminal result;
    result.consoleUri = QUrl(consoleText, QUrl::StrictMode);
    result.terminalId = *terminal->id;
    result.socketUri = socketOf(consoleText, *terminal, m_endpoints.cloudShellPage);
    result.shell = shell;
    co_return result;
}

QUrl CloudShellClient::socketOf(
    const QString &console, const CloudShellTerminalResponse &answer, const QString &cloudShellPage)
{
    const QString consoleText = withoutTrailingSlashes(console);
    const QString escapedId = QString::fromLatin1(QUrl::toPercentEncoding(answer.id.value_or(QString())));
    const auto unknown = [&] {
        return CloudShellException(
            QStringLiteral(
                "Cloud Shell gave a terminal address Tarnwick does not know. Try again in a minute, or open ")
            + cloudShellPage + QStringLiteral("."));
    };

    QString socket;
    if (!consoleText.contains(QLatin1String("servicebus"), Qt::CaseInsensitive)) {
        const qsizetype colon = consoleText.indexOf(QLatin1Char(':'));
        socket = QStringLiteral("wss") + consoleText.mid(colon < 0 ? consoleText.size() : colon)
            + QStringLiteral("/terminals/") + escapedId;
    } else {
        const QString relay = answer.socketUri.value_or(QString());
        const qsizetype net = relay.indexOf(QLatin1String(".net"), 0, Qt::CaseInsensitive);
        const qsizetype lastSlash = relay.lastIndexOf(QLatin1Char('/'));
        if (net < 0 || lastSlash < net + 4)
            throw unknown();
        const QString path = withoutTrailingSlashes(relay.mid(net + 4, lastSlash - (net + 4)));
        socket = relay.left(net + 4) + QStringLiteral("/$hc") + path + QStringLiteral("/terminals/") + escapedId;
    }
    // The terminal's socket is reached over TLS only, except on this computer.
    const QUrl url(socket, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("wss");
    const bool loopback = scheme == QLatin1String("ws") && HttpClient::isLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || (!secure && !loopback))
        throw unknown();
    return url;
}

QCoro::Task<void> CloudShellClient::resizeAsync(
    CloudShellTerminal terminal, int columns, int rows, std::stop_token stop)
{
    const QUrl address(terminal.terminalUri().toString(QUrl::FullyEncoded)
        + QStringLiteral("/size?cols=%1&rows=%2&version=%3")
              .arg(clampSize(columns, 80))
              .arg(clampSize(rows, 24))
              .arg(QLatin1String(TerminalApiVersion)));
    const Response answer = co_await sendAsync("POST", address, QString(), std::nullopt, stop);
    ensure(answer.status, answer.body, QStringLiteral("resize the terminal"));
}

QCoro::Task<CloudShellTerminal> CloudShellClient::openAsync(
    std::optional<ShellKind> shell, int columns, int rows, StatusFunction status, std::stop_token stop)
{
    if (status)
        co_await status(QStringLiteral("Reading your Cloud Shell settings"));
    const CloudShellSettings settings = co_await getSettingsAsync(stop);
    if (status) {
        // Built first: a conditional temporary inside co_await is destroyed twice by g++ 12.
        QString line = QStringLiteral("Starting Cloud Shell");
        if (settings.location)
            line += QStringLiteral(" in ") + withoutControls(*settings.location);
        co_await status(line);
    }
    const QUrl console = co_await provisionAsync(settings, stop);
    const ShellKind chosen = shell.value_or(settings.preferredShell);
    if (status)
        co_await status(QStringLiteral("Opening ") + toString(chosen));
    co_return co_await createTerminalAsync(console, chosen, columns, rows, stop);
}

QString CloudShellClient::statusName(int status)
{
    static const QHash<int, QString> names {
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("SwitchingProtocols")},
        {102, QStringLiteral("Processing")},
        {103, QStringLiteral("EarlyHints")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {203, QStringLiteral("NonAuthoritativeInformation")},
        {204, QStringLiteral("NoContent")},
        {205, QStringLiteral("ResetContent")},
        {206, QStringLiteral("PartialContent")},
        {207, QStringLiteral("MultiStatus")},
        {208, QStringLiteral("AlreadyReported")},
        {226, QStringLiteral("IMUsed")},
        {300, QStringLiteral("MultipleChoices")},
        {301, QStringLiteral("MovedPermanently")},
        {302, QStringLiteral("Found")},
        {303, QStringLiteral("SeeOther")},
        {304, QStringLiteral("NotModified")},
        {305, QStringLiteral("UseProxy")},
        {306, QStringLiteral("Unused")},
        {307, QStringLiteral("TemporaryRedirect")},
        {308, QStringLiteral("PermanentRedirect")},
        {400, QStringLiteral("BadRequest")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("PaymentRequired")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("NotFound")},
        {405, QStringLiteral("MethodNotAllowed")},
        {406, QStringLiteral("NotAcceptable")},
        {407, QStringLiteral("ProxyAuthenticationRequired")},
        {408, QStringLiteral("RequestTimeout")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("LengthRequired")},
        {412, QStringLiteral("PreconditionFailed")},
        {413, QStringLiteral("RequestEntityTooLarge")},
        {414, QStringLiteral("RequestUriTooLong")},
        {415, QStringLiteral("UnsupportedMediaType")},
        {416, QStringLiteral("RequestedRangeNotSatisfiable")},
        {417, QStringLiteral("ExpectationFailed")},
        {421, QStringLiteral("MisdirectedRequest")},
        {422, QStringLiteral("UnprocessableEntity")},
        {423, QStringLiteral("Locked")},
        {424, QStringLiteral("FailedDependency")},
        {426, QStringLiteral("UpgradeRequired")},
        {428, QStringLiteral("PreconditionRequired")},
        {429, QStringLiteral("TooManyRequests")},
        {431, QStringLiteral("RequestHeaderFieldsTooLarge")},
        {451, QStringLiteral("UnavailableForLegalReasons")},
        {500, QStringLiteral("InternalServerError")},
        {501, QStringLiteral("NotImplemented")},
        {502, QStringLiteral("BadGateway")},
        {503, QStringLiteral("ServiceUnavailable")},
        {504, QStringLiteral("GatewayTimeout")},
        {505, QStringLiteral("HttpVersionNotSupported")},
        {506, QStringLiteral("VariantAlsoNegotiates")},
        {507, QStringLiteral("InsufficientStorage")},
        {508, QStringLiteral("LoopDetected")},
        {510, QStringLiteral("NotExtended")},
        {511, QStringLiteral("NetworkAuthenticationRequired")},
    };
    return names.value(status, QString::number(status));
}

} // namespace Tarnwick::Shell
