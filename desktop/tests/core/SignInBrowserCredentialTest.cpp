#include "core/Async.h"
#include "core/AuthenticationFailedException.h"
#include "core/AuthenticationRequiredException.h"
#include "core/BrowserCredential.h"
#include "core/HttpClient.h"
#include "core/TokenCachePersistenceException.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Test;

namespace {

const QStringList armScope{QStringLiteral("https://management.azure.com/.default")};

QByteArray part(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QUrlQuery form(const QByteArray &body)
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
            back.setQuery(QStringLiteral("code=the-code&state=") + QString::fromLatin1(QUrl::toPercentEncoding(state)));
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
            good = validRefreshTokens.contains(fields.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded));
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
        QJsonObject answer{{"token_type", "Bearer"}, {"access_token", QStringLiteral("at-%1").arg(m_issued)},
            {"expires_in", expiresIn}, {"refresh_token", refresh},
            {"id_token", QString::fromLatin1(part({{"alg", "none"}}) + '.'
                             + part({{"preferred_username", "ada@contoso.com"}, {"oid", "user-oid"}, {"tid", "home-tid"}})
                             + ".sig")},
            {"client_info", QString::fromLatin1(part({{"uid", "user-oid"}, {"utid", "home-tid"}}))}};
        exchange->respond({200, QJsonDocument(answer).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}}});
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
                    HttpResponse response = co_await http->sendAsync(request, HttpCompletion::BodyRead);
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

class SignInBrowserCredentialTest : public ::testing::Test {
protected:
    std::shared_ptr<TokenCache> newCache()
    {
        return std::make_shared<TokenCache>(QStringLiteral("tarnwick"),
            TokenCache::Storage{[this] { return stored; },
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
    std::shared_ptr<HttpClient> http =
        std::make_shared<HttpClient>(std::chrono::seconds(30), QList<QSslCertificate>{TestCa::shared().caCertificate()});
    TestBrowser browser{http, 0, {}};
    QString stored;
    bool storeBroken = false;
};

} // namespace

TEST_F(SignInBrowserCredentialTest, SignsInWithPkceThenGetsTokensSilently)
{
    auto cache = newCache();
    BrowserCredential credential(options(cache));
    const AuthenticationRecord record = run(credential.authenticateAsync({armScope, std::nullopt}, {}));

    EXPECT_EQ(record.username, QStringLiteral("ada@contoso.com"));
    EXPECT_EQ(record.tenantId, QStringLiteral("home-tid"));
    EXPECT_EQ(record.homeAccountId, QStringLiteral("user-oid.home-tid"));
    EXPECT_EQ(record.authority, QStringLiteral("127.0.0.1:%1").arg(identity.server.port()));
    EXPECT_EQ(record.clientId, QString::fromLatin1(Configuration::EntraClientId));
    const QUrlQuery &asked = identity.lastAuthorize;
    EXPECT_EQ(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(asked.queryItemValue("response_type"), QStringLiteral("code"));
    EXPECT_GE(asked.queryItemValue("state").size(), 22);
    EXPECT_TRUE(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://localhost:"));
    EXPECT_TRUE(identity.server.requests().front().path().startsWith(QLatin1String("/organizations/")));
    ASSERT_TRUE(pumpUntil([&] { return !browser.lastPage.isEmpty(); }));
    EXPECT_TRUE(browser.lastPage.contains("You are signed in to Tarnwick."));
    // Only the refresh token is kept, and only in the store.
    EXPECT_TRUE(stored.contains(QLatin1String("rt-1")));
    EXPECT_FALSE(stored.contains(QLatin1String("at-1")));

    // The same credential answers from the cache.
    EXPECT_EQ(run(credential.getTokenAsync({armScope, std::nullopt}, {})).token, QStringLiteral("at-1"));
    EXPECT_EQ(identity.tokenRequests().size(), 1);

    // A later run: a new credential over the remembered record, never opening the browser.
    auto laterOptions = options(newCache(), false);
    laterOptions.authenticationRecord = record;
    BrowserCredential later(laterOptions);
    EXPECT_EQ(run(later.getTokenAsync({armScope, std::nullopt}, {})).token, QStringLiteral("at-2"));
    EXPECT_EQ(run(later.getTokenAsync({armScope, std::nullopt}, {})).token, QStringLiteral("at-2"));
    EXPECT_EQ(browser.opened, 1);
    ASSERT_EQ(identity.tokenRequests().size(), 2);
    const QUrlQuery refresh = form(identity.tokenRequests().last().body);
    EXPECT_EQ(refresh.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(refresh.queryItemValue("refresh_token"), QStringLiteral("rt-1"));
    EXPECT_TRUE(identity.tokenRequests().last().path().startsWith(QLatin1String("/home-tid/")));
    // The rotated refresh token replaces the old one.
    EXPECT_TRUE(stored.contains(QLatin1String("rt-2")));
    EXPECT_FALSE(stored.contains(QLatin1String("rt-1")));

    // Any tenant the account belongs to.
    EXPECT_EQ(run(later.getTokenAsync({armScope, QStringLiteral("other-tid")}, {})).token, QStringLiteral("at-3"));
    EXPECT_TRUE(identity.tokenRequests().last().path().startsWith(QLatin1String("/other-tid/")));
}

TEST_F(SignInBrowserCredentialTest, RefreshesAnAccessTokenAboutToExpire)
{
    identity.expiresIn = 120;
    auto cache = newCache();
    BrowserCredential credential(options(cache));
    run(credential.authenticateAsync({armScope, std::nullopt}, {}));
    EXPECT_EQ(run(credential.getTokenAsync({armScope, std::nullopt}, {})).token, QStringLiteral("at-2"));
    EXPECT_EQ(form(identity.tokenRequests().last().body).queryItemValue("grant_type"), QStringLiteral("refresh_token"));
}

TEST_F(SignInBrowserCredentialTest, RevokedRefreshTokenNeedsASignIn)
{
    const AuthenticationRecord record = signIn(newCache());
    identity.validRefreshTokens.clear();
    auto later = options(newCache(), false);
    later.authenticationRecord = record;
    BrowserCredential credential(later);
    EXPECT_THROW(run(credential.getTokenAsync({armScope, std::nullopt}, {})), AuthenticationRequiredException);
    EXPECT_FALSE(stored.contains(QLatin1String("rt-1")));
    EXPECT_EQ(browser.opened, 1);
}

TEST_F(SignInBrowserCredentialTest, RecordOfAnotherAuthorityOrClientReadsAsNone)
{
    const AuthenticationRecord record = signIn(newCache());
    const qsizetype before = identity.server.requests().size();
    AuthenticationRecord otherAuthority = record;
    otherAuthority.authority = QStringLiteral("attacker.example");
    AuthenticationRecord otherClient = record;
    otherClient.clientId = QStringLiteral("11111111-1111-1111-1111-111111111111");
    for (const AuthenticationRecord &forged : {otherAuthority, otherClient}) {
        auto o = options(newCache(), false);
        o.authenticationRecord = forged;
        BrowserCredential credential(o);
        EXPECT_THROW(run(credential.getTokenAsync({armScope, std::nullopt}, {})), AuthenticationRequiredException);
    }
    EXPECT_EQ(identity.server.requests().size(), before);
}

TEST_F(SignInBrowserCredentialTest, RefusesAnAnswerWithAnotherState)
{
    identity.forgedState = QStringLiteral("forged");
    BrowserCredential credential(options(newCache()));
    EXPECT_THROW(run(credential.authenticateAsync({armScope, std::nullopt}, {})), AuthenticationFailedException);
    EXPECT_TRUE(identity.tokenRequests().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !browser.lastPage.isEmpty(); }));
    EXPECT_TRUE(browser.lastPage.contains("could not finish the sign-in"));
}

TEST_F(SignInBrowserCredentialTest, UnwritableStoreFailsTheSignInWithThePersistenceFailureInside)
{
    storeBroken = true;
    BrowserCredential credential(options(newCache()));
    try {
        run(credential.authenticateAsync({armScope, std::nullopt}, {}));
        FAIL() << "no failure";
    } catch (const AuthenticationFailedException &e) {
        EXPECT_EQ(exceptionTypeName(e.inner()), TokenCachePersistenceException(nullptr).typeName());
    }
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(SignInBrowserCredentialTest, StopEndsTheWaitForTheBrowser)
{
    auto o = options(newCache());
    bool opened = false;
    o.launcher = [&opened](const QUrl &) { return opened = true; };
    BrowserCredential credential(o);
    std::stop_source stop;
    auto task = credential.authenticateAsync({armScope, std::nullopt}, stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return opened; }));
    stop.request_stop();
    EXPECT_THROW(run(std::move(task)), OperationCanceled);
}
