#include "core/net/AzureRestClient.h"

#include "core/net/AzureRestException.h"
#include "core/net/DiagnosticHttp.h"
#include "core/net/SharedHttpClient.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace Tarnwick::Core::Resources {

AzureRestClient::AzureRestClient(std::shared_ptr<TokenCredential> credential, std::shared_ptr<HttpClient> client)
    : m_credential(std::move(credential))
    , m_client(std::move(client))
{
}

std::shared_ptr<HttpClient> AzureRestClient::shared()
{
    static SharedHttpClient client([] { return std::make_shared<HttpClient>(); });
    return client.get();
}

QCoro::Task<std::optional<QJsonDocument>> AzureRestClient::sendAsync(QByteArray method, QString address,
    QString scope, std::optional<QString> body, std::optional<QString> tenantId, std::stop_token stop)
{
    // Both kept for the whole call, whoever drops the client meanwhile.
    const std::shared_ptr<TokenCredential> credential = m_credential;
    const std::shared_ptr<HttpClient> client = m_client;

    TokenRequestContext context;
    context.scopes = QStringList {scope};
    context.tenantId = tenantId;
    const AccessToken token = co_await credential->getTokenAsync(context, stop);

    HttpRequest request(method, QUrl(address));
    request.setHeader("Authorization", "Bearer " + token.token.toUtf8());
    if (body)
        request.setBody(body->toUtf8(), "application/json; charset=utf-8");
    HttpResponse response = co_await Diagnostics::DiagnosticHttp::sendAsync(*client, std::move(request), stop);
    const QString text = co_await response.readTextAsync(stop, MaxAnswerBytes);

    if (!response.isSuccess()) {
        const QByteArray phrase = response.reasonPhrase();
        const std::optional<QString> reason = phrase.isEmpty()
            ? std::optional<QString>(standardReason(response.statusCode()))
            : std::optional<QString>(QString::fromUtf8(phrase));
        throw AzureRestException(response.statusCode(), readError(text, reason));
    }
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("Azure answered with text that is not JSON: ") + error.errorString()
            + QStringLiteral(" at offset ") + QString::number(error.offset) + QLatin1Char('.'));
    co_return document;
}

QString AzureRestClient::readError(const QString &body, const std::optional<QString> &reason)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue error = document.object().value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonObject object = error.toObject();
            return object.value(QLatin1String("code")).toString() + QStringLiteral(": ")
                + object.value(QLatin1String("message")).toString();
        }
    }
    return reason && !reason->isEmpty() ? *reason : QStringLiteral("Unknown error");
}

QString AzureRestClient::standardReason(int statusCode)
{
    switch (statusCode) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Request Entity Too Large");
    case 414: return QStringLiteral("Request-URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Requested Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 423: return QStringLiteral("Locked");
    case 424: return QStringLiteral("Failed Dependency");
    case 426: return QStringLiteral("Upgrade Required");
    case 428: return QStringLiteral("Precondition Required");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 451: return QStringLiteral("Unavailable For Legal Reasons");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    case 506: return QStringLiteral("Variant Also Negotiates");
    case 507: return QStringLiteral("Insufficient Storage");
    case 508: return QStringLiteral("Loop Detected");
    case 510: return QStringLiteral("Not Extended");
    case 511: return QStringLiteral("Network Authentication Required");
    default: return {};
    }
}

} // namespace Tarnwick::Core::Resources
