#pragma once

// Fakes shared by the sign-in tests: the identity platform's endpoints on 127.0.0.1 and a
// browser that follows the authorize address.
#include "core/async/Async.h"
#include "core/identity/BrowserCredential.h"
#include "core/net/HttpClient.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace Tarnwick::Test {

using namespace Tarnwick::Core;

inline const QStringList armScope {QStringLiteral("https://management.azure.com/.default")};

inline QByteArray part(const QJsonObject &object)
{
    return QJsonDocument(object)
        .toJson(QJsonDocument::Compact)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

inline QUrlQuery form(const QByteArray &body)
{
    return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
}

// The identity platform's authorize and token endpoints, on 127.0.0.1 over TLS.
class FakeIdentityPlatform {
public:
    FakeIdentityPlatform()
    {
        server.setHandler([this](const std::shared_ptr<FakeExchange> &exchange) { handle(exchange); });
    }

    QUrl authority() const { return server.url(QStringLiteral("/")); }
    QList<RecordedRequest> tokenRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path().endsWith(QLatin1String("/token")))
                found << request;
        }
        return found;
    }

    FakeHttpServer server;
    int expiresIn = 3600;
    QString forgedState;
    // The user cancels in the browser; the platform's description of it, already form-encoded as it
    // is sent (a space as '+').
    bool refuse = false;
    QByteArray refusalDescription;
    QSet<QString> validRefreshTokens;
    QUrlQuery lastAuthorize;

private:
    void handle(const std::shared_ptr<FakeExchange> &exchange)
    {
        const RecordedRequest &request = exchange->request();
        if (request.path().endsWith(QLatin1String("/oauth2/v2.0/authorize"))) {
            lastAuthorize = request.query();
            const QString state = forgedState.isEmpty()
                ? lastAuthorize.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)
                : forgedState;
            QUrl back(lastAuthorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            QByteArray answer = refuse ? "error=access_denied&state=" : "code=the-code&state=";
            answer += QUrl::toPercentEncoding(state);
            if (refuse && !refusalDescription.isEmpty())
                answer += "&error_description=" + refusalDescription;
            back.setQuery(QString::fromLatin1(answer), QUrl::StrictMode);
            exchange->respond({302, {}, {{"Location", back.toEncoded()}}});
            return;
        }
        const QUrlQuery fields = form(request.body);
        const QString grant = fields.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
        bool good = false;
        if (grant == QLatin1String("authorization_code")) {
            const QByteArray verifier = fields.queryItemValue(QStringLiteral("code_verifier")).toLatin1();
            const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            good = fields.queryItemValue(QStringLiteral("code")) == QLatin1String("the-code")
                && QString::fromLatin1(challenge) == lastAuthorize.queryItemValue(QStringLiteral("code_challenge"))
                && fields.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                    == lastAuthorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        } else if (grant == QLatin1String("refresh_token")) {
            good = validRefreshTokens.contains(
                fields.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded));
        }
        if (!good) {
            exchange->respond({400,
                R"({"error":"invalid_grant","error_description":"AADSTS70008: The grant has expired or was revoked.\r\nTrace ID: 1"})",
                {{"Content-Type", "application/json"}}});
            return;
        }
        ++m_issued;
        const QString refresh = QStringLiteral("rt-%1").arg(m_issued);
        validRefreshTokens.insert(refresh);
        QJsonObject answer {{"token_type", "Bearer"}, {"access_token", QStringLiteral("at-%1").arg(m_issued)},
            {"expires_in", expiresIn}, {"refresh_token", refresh},
            {"id_token",
                QString::fromLatin1(part({{"alg", "none"}}) + '.'
                    + part({{"preferred_username", "ada@contoso.com"}, {"oid", "user-oid"}, {"tid", "home-tid"}})
                    + ".sig")},
            {"client_info", QString::fromLatin1(part({{"uid", "user-oid"}, {"utid", "home-tid"}}))}};
        exchange->respond(
            {200, QJsonDocument(answer).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}}});
    }

    int m_issued = 0;
};

// A browser that follows the authorize address and its redirect, and keeps the last page.
struct TestBrowser {
    std::shared_ptr<HttpClient> http;
    int opened = 0;
    QByteArray lastPage;

    BrowserCredential::Launcher launcher()
    {
        return [this](const QUrl &url) {
            ++opened;
            startDetached([this, url]() -> QCoro::Task<void> {
                QUrl next = url;
                for (int hop = 0; hop < 3; ++hop) {
                    HttpRequest request("GET", next);
                    // Each hop is followed here, as a browser would (the client refuses https to http).
                    request.carriesCredential = true;
                    HttpResponse response = co_await http->sendAsync(request);
                    const QByteArray body = co_await response.readAllAsync();
                    if (response.statusCode() / 100 != 3) {
                        lastPage = body;
                        co_return;
                    }
                    next = next.resolved(QUrl::fromEncoded(response.header("Location")));
                }
            });
            return true;
        };
    }
};

class SignInFixture : public ::testing::Test {
protected:
    std::shared_ptr<TokenCache> newCache()
    {
        return std::make_shared<TokenCache>(QStringLiteral("tarnwick"),
            TokenCache::Storage {[this] { return stored; },
                [this](const QString &text) {
                    if (storeBroken)
                        throw std::runtime_error("The keyring is locked.");
                    stored = text;
                }});
    }

    BrowserCredential::Options options(std::shared_ptr<TokenCache> cache, bool automatic = true)
    {
        BrowserCredential::Options o;
        o.authority = identity.authority();
        o.tokenCache = std::move(cache);
        o.httpClient = http;
        o.launcher = browser.launcher();
        o.disableAutomaticAuthentication = !automatic;
        o.additionallyAllowedTenants = {QStringLiteral("*")};
        return o;
    }

    AuthenticationRecord signIn(const std::shared_ptr<TokenCache> &cache)
    {
        BrowserCredential credential(options(cache));
        return run(credential.authenticateAsync({armScope, std::nullopt}, {}));
    }

    FakeIdentityPlatform identity;
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>(
        std::chrono::seconds(30), QList<QSslCertificate> {TestCa::shared().caCertificate()});
    TestBrowser browser {http, 0, {}};
    QString stored;
    bool storeBroken = false;
};

} // namespace Tarnwick::Test
