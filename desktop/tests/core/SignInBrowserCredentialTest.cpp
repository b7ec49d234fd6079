#include "SignInFakes.h"
#include "core/async/Async.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/identity/AuthenticationRequiredException.h"
#include "core/identity/BrowserCredential.h"
#include "core/net/HttpClient.h"
#include "core/identity/TokenCachePersistenceException.h"
#include "support/EndlessBody.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Test;

using SignInBrowserCredentialTest = SignInFixture;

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

TEST_F(SignInBrowserCredentialTest, ATokenAnswerThatNeverEndsFailsAtItsCap)
{
    // A remembered sign-in at an authority whose token answers never end.
    EndlessBody endless;
    AuthenticationRecord record;
    record.username = QStringLiteral("ada@contoso.com");
    record.authority = QStringLiteral("127.0.0.1:%1").arg(endless.url().port());
    record.homeAccountId = QStringLiteral("user-oid.home-tid");
    record.tenantId = QStringLiteral("home-tid");
    record.clientId = QString::fromLatin1(Configuration::EntraClientId);
    auto cache = newCache();
    cache->saveRefreshToken(record.authority, record.clientId, record.homeAccountId, QStringLiteral("rt-1"));
    auto later = options(cache, false);
    later.authority = endless.url();
    later.authenticationRecord = record;
    BrowserCredential credential(later);
    // What the server sent bounds what was read: the cap, and what the sockets hold on the way.
    const Bounded outcome
        = runAgainst(endless, credential.getTokenAsync({armScope, std::nullopt}, {}), 17 * 1024 * 1024);
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    EXPECT_TRUE(outcome.failedWith<HttpBodyTooLarge>());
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

TEST_F(SignInBrowserCredentialTest, ARefusalInTheBrowserReadsAsWritten)
{
    identity.refuse = true;
    const std::pair<QByteArray, QString> cases[] = {
        {"AADSTS65004%3A+User+declined+to+consent+to+access+the+app.",
            "The sign-in was refused: AADSTS65004: User declined to consent to access the app."},
        {"a%2Bb%20c+d", "The sign-in was refused: a+b c d"},
        {"", "The sign-in was cancelled or refused in the browser."},
    };
    for (const auto &[sent, shown] : cases) {
        identity.refusalDescription = sent;
        BrowserCredential credential(options(newCache()));
        try {
            run(credential.authenticateAsync({armScope, std::nullopt}, {}));
            ADD_FAILURE() << "no failure";
        } catch (const AuthenticationFailedException &e) {
            EXPECT_EQ(e.message().toStdString(), shown.toStdString());
        }
    }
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
