#include "core/identity/BrowserCredential.h"

#include "core/async/Async.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/identity/AuthenticationRequiredException.h"
#include "core/async/Completion.h"
#include "core/net/HttpClient.h"
#include "core/async/StopBridge.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <stdexcept>

namespace Tarnwick::Core {

namespace {

constexpr qsizetype maxRequestBytes = 16 * 1024;
constexpr qint64 maxTokenAnswerBytes = 1024 * 1024;

const char successPage[] = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarnwick</title></head>"
                           "<body><p>You are signed in to Tarnwick. You can close this tab.</p></body></html>";
const char failurePage[] = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarnwick</title></head>"
                           "<body><p>Tarnwick could not finish the sign-in. You can close this tab and try "
                           "again.</p></body></html>";

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomUrlSafe(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(bytes.data()), reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return base64Url(bytes);
}

QJsonObject decodeJsonPart(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QJsonDocument::fromJson(*decoded).object();
}

bool isValidTenant(const QString &tenant)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    return pattern.match(tenant).hasMatch();
}

QString firstLine(const QString &text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return (end < 0 ? text : text.left(end)).trimmed();
}

QStringList requestedScopes(const QStringList &scopes)
{
    QStringList all = scopes;
    for (const char *extra : {"offline_access", "openid", "profile"}) {
        if (!all.contains(QLatin1String(extra)))
            all << QString::fromLatin1(extra);
    }
    return all;
}

bool launchSystemBrowser(const QUrl &url)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

// Waits on 127.0.0.1 for the browser's one redirect, answers it with a fixed page, and gives its
// query. Other requests (such as a favicon) get 404 and are otherwise ignored.
class RedirectListener : public QObject {
public:
    explicit RedirectListener(std::function<bool(const QUrlQuery &)> accept)
        : m_accept(std::move(accept))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    Completion<QUrlQuery> answered;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > maxRequestBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        QUrlQuery query;
        if (requestLine.size() == 3 && requestLine[0] == "GET" && requestLine[1].startsWith('/')) {
            // The query is form-encoded, where '+' stands for a space (a real '+' comes as %2B);
            // QUrlQuery would keep it.
            const QByteArray target = QByteArray(requestLine[1]).replace('+', "%20");
            query = QUrlQuery(QUrl(QStringLiteral("http://localhost") + QString::fromLatin1(target)));
        }
        const bool isRedirect
            = query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error"));
        if (!isRedirect || answered.isCompleted()) {
            reply(socket, "404 Not Found", "");
            return;
        }
        const bool accepted = m_accept(query);
        reply(socket, "200 OK", accepted ? successPage : failurePage);
        m_server.close();
        answered.trySetResult(query);
    }

    static void reply(QTcpSocket *socket, const char *status, const QByteArray &page)
    {
        QByteArray head = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/html; charset=utf-8\r\n"
            + "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(page.size())
            + "\r\n\r\n";
        socket->write(head + page);
        socket->flush();
        socket->disconnectFromHost();
    }

    std::function<bool(const QUrlQuery &)> m_accept;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

// What a token endpoint answered: tokens, or the error it named.
struct BrowserCredential::Grant {
    int status = 0;
    QString error;
    QString errorDescription;
    AccessToken accessToken;
    QString refreshToken;
    QString idToken;
    QString clientInfo;
};

BrowserCredential::BrowserCredential(Options options)
    : m_options(std::move(options))
    , m_cache(m_options.tokenCache)
    , m_http(m_options.httpClient)
{
    if (!m_options.authority.path().endsWith(QLatin1Char('/')))
        m_options.authority.setPath(m_options.authority.path() + QLatin1Char('/'));
    if (!m_cache)
        m_cache = TokenCache::shared();
    if (!m_http)
        m_http = std::make_shared<HttpClient>();
    if (!m_options.launcher)
        m_options.launcher = launchSystemBrowser;
    const auto &record = m_options.authenticationRecord;
    if (record && record->authority.compare(authorityName(m_options.authority), Qt::CaseInsensitive) == 0
        && record->clientId.compare(m_options.clientId, Qt::CaseInsensitive) == 0 && !record->homeAccountId.isEmpty())
        m_record = record;
}

BrowserCredential::~BrowserCredential() = default;

QString BrowserCredential::authorityName(const QUrl &authority)
{
    const QString host = authority.host().toLower();
    const int port = authority.port();
    const bool defaultPort = port < 0 || (authority.scheme() == QLatin1String("https") && port == 443)
        || (authority.scheme() == QLatin1String("http") && port == 80);
    return defaultPort ? host : host + QLatin1Char(':') + QString::number(port);
}

QString BrowserCredential::resolveTenant(const TokenRequestContext &context) const
{
    const QString home = m_record && !m_record->tenantId.isEmpty() ? m_record->tenantId : m_options.tenantId;
    const QString asked = context.tenantId.value_or(QString()).trimmed();
    QString tenant = home;
    if (!asked.isEmpty() && asked.compare(home, Qt::CaseInsensitive) != 0) {
        const bool allowed = m_options.additionallyAllowedTenants.contains(QStringLiteral("*"))
            || m_options.additionallyAllowedTenants.contains(asked, Qt::CaseInsensitive);
        if (!allowed)
            throw AuthenticationFailedException(
                QStringLiteral("This sign-in may not get tokens for tenant %1.").arg(asked));
        tenant = asked;
    }
    // The tenant becomes part of an address.
    if (!isValidTenant(tenant))
        throw std::invalid_argument("The tenant id is not valid.");
    return tenant;
}

QUrl BrowserCredential::endpoint(const QString &tenant, const QString &leaf) const
{
    return m_options.authority.resolved(QUrl(tenant + QStringLiteral("/oauth2/v2.0/") + leaf));
}

QCoro::Task<BrowserCredential::Grant> BrowserCredential::redeemAsync(
    QList<QPair<QString, QString>> form, QString tenant, std::stop_token stop)
{
    HttpRequest request("POST", endpoint(tenant, QStringLiteral("token")));
    request.setFormBody(form);
    request.setHeader("Accept", "application/json");
    request.carriesCredential = true;
    std::shared_ptr<HttpClient> http = m_http;
    HttpResponse response = co_await http->sendAsync(std::move(request), stop);
    const QByteArray body = co_await response.readAllAsync(stop, maxTokenAnswerBytes);
    const QJsonObject answer = QJsonDocument::fromJson(body).object();

    Grant grant;
    grant.status = response.statusCode();
    if (!response.isSuccess()) {
        grant.error = answer.value(QLatin1String("error")).toString();
        grant.errorDescription = firstLine(answer.value(QLatin1String("error_description")).toString());
        if (grant.error.isEmpty())
            grant.error = QStringLiteral("http_%1").arg(grant.status);
        co_return grant;
    }
    grant.accessToken.token = answer.value(QLatin1String("access_token")).toString();
    const QJsonValue expiresIn = answer.value(QLatin1String("expires_in"));
    const qint64 seconds = expiresIn.isString() ? expiresIn.toString().toLongLong() : expiresIn.toInteger();
    grant.accessToken.expiresOn = QDateTime::currentDateTimeUtc().addSecs(seconds);
    grant.refreshToken = answer.value(QLatin1String("refresh_token")).toString();
    grant.idToken = answer.value(QLatin1String("id_token")).toString();
    grant.clientInfo = answer.value(QLatin1String("client_info")).toString();
    if (grant.accessToken.token.isEmpty() || seconds <= 0)
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in service gave an answer that could not be read."));
    co_return grant;
}

QCoro::Task<AuthenticationRecord> BrowserCredential::authenticateAsync(
    TokenRequestContext context, std::stop_token stop)
{
    throwIfStopped(stop);
    const QString tenant
        = context.tenantId && !context.tenantId->trimmed().isEmpty() ? resolveTenant(context) : m_options.tenantId;
    if (!isValidTenant(tenant))
        throw std::invalid_argument("The tenant id is not valid.");
    const QStringList scopes = requestedScopes(context.scopes);
    const QByteArray verifier = randomUrlSafe(32);
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    const QString state = QString::fromLatin1(randomUrlSafe(24));

    RedirectListener listener([state](const QUrlQuery &query) {
        return query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state
            && query.hasQueryItem(QStringLiteral("code"));
    });
    if (!listener.listen())
        throw AuthenticationFailedException(QStringLiteral("The sign-in could not wait for the browser's answer."));
    const QString redirectUri = QStringLiteral("http://localhost:%1").arg(listener.port());

    QUrl authorize = endpoint(tenant, QStringLiteral("authorize"));
    QUrlQuery query;
    const QList<QPair<QString, QString>> items {{QStringLiteral("client_id"), m_options.clientId},
        {QStringLiteral("response_type"), QStringLiteral("code")}, {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))}, {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
        {QStringLiteral("client_info"), QStringLiteral("1")}};
    QStringList encoded;
    for (const auto &item : items)
        encoded << item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    authorize.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);

    StopBridge bridge(stop, &listener, [&listener] { listener.answered.trySetCanceled(); });
    if (!m_options.launcher(authorize))
        throw AuthenticationFailedException(QStringLiteral("The browser could not be opened to sign in."));
    const QUrlQuery answer = co_await listener.answered;

    if (answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        throw AuthenticationFailedException(
            QStringLiteral("The browser's answer did not belong to this sign-in, so it was refused."));
    const QString code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        const QString description
            = firstLine(answer.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded));
        throw AuthenticationFailedException(description.isEmpty()
                ? QStringLiteral("The sign-in was cancelled or refused in the browser.")
                : QStringLiteral("The sign-in was refused: %1").arg(description));
    }

    QList<QPair<QString, QString>> redeem;
    redeem << qMakePair(QStringLiteral("client_id"), m_options.clientId)
           << qMakePair(QStringLiteral("grant_type"), QStringLiteral("authorization_code"))
           << qMakePair(QStringLiteral("code"), code) << qMakePair(QStringLiteral("redirect_uri"), redirectUri)
           << qMakePair(QStringLiteral("code_verifier"), QString::fromLatin1(verifier))
           << qMakePair(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')))
           << qMakePair(QStringLiteral("client_info"), QStringLiteral("1"));
    const Grant grant = co_await redeemAsync(std::move(redeem), tenant, stop);
    if (!grant.error.isEmpty())
        throw AuthenticationFailedException(grant.errorDescription.isEmpty()
                ? QStringLiteral("The sign-in was refused (%1).").arg(grant.error)
                : QStringLiteral("The sign-in was refused: %1").arg(grant.errorDescription));

    const QStringList parts = grant.idToken.split(QLatin1Char('.'));
    const QJsonObject claims = parts.size() >= 2 ? decodeJsonPart(parts[1]) : QJsonObject();
    const QJsonObject clientInfo = decodeJsonPart(grant.clientInfo);
    AuthenticationRecord record;
    record.username = claims.value(QLatin1String("preferred_username")).toString();
    if (record.username.isEmpty())
        record.username = claims.value(QLatin1String("upn")).toString();
    record.authority = authorityName(m_options.authority);
    record.tenantId = claims.value(QLatin1String("tid")).toString();
    const QString uid = clientInfo.value(QLatin1String("uid")).toString();
    const QString utid = clientInfo.value(QLatin1String("utid")).toString();
    record.homeAccountId = !uid.isEmpty() && !utid.isEmpty()
        ? uid + QLatin1Char('.') + utid
        : claims.value(QLatin1String("oid")).toString() + QLatin1Char('.') + record.tenantId;
    record.clientId = m_options.clientId;
    if (record.tenantId.isEmpty() || record.homeAccountId.startsWith(QLatin1Char('.')) || grant.refreshToken.isEmpty())
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in service gave an answer that could not be read."));

    try {
        m_cache->saveRefreshToken(record.authority, record.clientId, record.homeAccountId, grant.refreshToken);
    } catch (...) {
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in could not be kept in the system's secure store."), std::current_exception());
    }
    const QString tokenTenant = tenant == m_options.tenantId ? record.tenantId : tenant;
    m_cache->saveAccessToken(record.homeAccountId, tokenTenant, context.scopes, grant.accessToken);
    m_record = record;
    co_return record;
}

QCoro::Task<AccessToken> BrowserCredential::refreshAsync(
    TokenRequestContext context, QString tenant, std::stop_token stop)
{
    const AuthenticationRecord record = *m_record;
    const QString refreshToken = m_cache->refreshToken(record.authority, record.clientId, record.homeAccountId);
    if (refreshToken.isEmpty())
        throw AuthenticationRequiredException();
    QList<QPair<QString, QString>> refresh;
    refresh << qMakePair(QStringLiteral("client_id"), record.clientId)
            << qMakePair(QStringLiteral("grant_type"), QStringLiteral("refresh_token"))
            << qMakePair(QStringLiteral("refresh_token"), refreshToken)
            << qMakePair(QStringLiteral("scope"), requestedScopes(context.scopes).join(QLatin1Char(' ')))
            << qMakePair(QStringLiteral("client_info"), QStringLiteral("1"));
    const Grant grant = co_await redeemAsync(std::move(refresh), tenant, stop);
    if (grant.error == QLatin1String("invalid_grant") || grant.error == QLatin1String("interaction_required")) {
        // Only the home tenant's refusal means the sign-in itself is gone.
        if (tenant == record.tenantId)
            m_cache->removeRefreshToken(record.authority, record.clientId, record.homeAccountId);
        throw AuthenticationRequiredException(std::make_exception_ptr(AuthenticationFailedException(
            QStringLiteral("The sign-in service refused the sign-in: %1")
                .arg(grant.errorDescription.isEmpty() ? grant.error : grant.errorDescription))));
    }
    if (!grant.error.isEmpty())
        throw AuthenticationFailedException(grant.errorDescription.isEmpty()
                ? QStringLiteral("The sign-in service refused the token request (%1).").arg(grant.error)
                : QStringLiteral("The sign-in service refused the token request: %1").arg(grant.errorDescription));
    if (!grant.refreshToken.isEmpty() && grant.refreshToken != refreshToken) {
        try {
            m_cache->saveRefreshToken(record.authority, record.clientId, record.homeAccountId, grant.refreshToken);
        } catch (...) {
            // The previous refresh token still works; the token itself is good.
        }
    }
    m_cache->saveAccessToken(record.homeAccountId, tenant, context.scopes, grant.accessToken);
    co_return grant.accessToken;
}

QCoro::Task<AccessToken> BrowserCredential::getTokenAsync(TokenRequestContext context, std::stop_token stop)
{
    throwIfStopped(stop);
    if (!m_record) {
        if (m_options.disableAutomaticAuthentication)
            throw AuthenticationRequiredException();
        co_await authenticateAsync(context, stop);
    }
    const QString tenant = resolveTenant(context);
    if (auto cached = m_cache->accessToken(m_record->homeAccountId, tenant, context.scopes))
        co_return *cached;
    try {
        co_return co_await refreshAsync(context, tenant, stop);
    } catch (const AuthenticationRequiredException &) {
        if (m_options.disableAutomaticAuthentication)
            throw;
    }
    co_await authenticateAsync(context, stop);
    if (auto cached = m_cache->accessToken(m_record->homeAccountId, tenant, context.scopes))
        co_return *cached;
    co_return co_await refreshAsync(context, tenant, stop);
}

} // namespace Tarnwick::Core
