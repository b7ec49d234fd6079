#include "core/net/AzureRestClient.h"
#include "core/net/AzureRestException.h"
#include "core/identity/SignInRequiredException.h"
#include "support/EndlessBody.h"
#include "support/EventLoop.h"
#include "support/FakeCredential.h"
#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Core::Resources;
using namespace Tarnwick::Test;

namespace {

class AzureRestClientTest : public ::testing::Test {
protected:
    std::optional<QJsonDocument> get(std::optional<QString> tenant = std::nullopt)
    {
        return run(client.sendAsync("GET", server.url(QStringLiteral("/subscriptions?api-version=1")).toString(),
            QStringLiteral("https://management.example/.default"), std::nullopt, tenant));
    }

    // The failure of a GET answered as given.
    AzureRestException failureOf(FakeResponse response)
    {
        server.enqueue(std::move(response));
        try {
            get();
        } catch (const AzureRestException &e) {
            return e;
        }
        ADD_FAILURE() << "no AzureRestException";
        return AzureRestException(0, {});
    }

    FakeHttpServer server {FakeHttpServer::Scheme::Http};
    std::shared_ptr<FakeCredential> credential = std::make_shared<FakeCredential>(QStringLiteral("arm-token"));
    AzureRestClient client {credential, std::make_shared<HttpClient>()};
};

TEST_F(AzureRestClientTest, SendsTheTokenForTheScopeAndTenantAndTheBodyAsJson)
{
    server.enqueue(FakeResponse(200, "{\"value\":[]}"));
    const auto document = run(client.sendAsync("PUT", server.url(QStringLiteral("/x")).toString(),
        QStringLiteral("https://management.example/.default"), QStringLiteral("{\"a\":\"é\"}"),
        QStringLiteral("tenant-1")));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->object().value(QStringLiteral("value")).isArray());

    ASSERT_EQ(credential->contexts.size(), 1u);
    EXPECT_EQ(credential->contexts[0].scopes, QStringList {QStringLiteral("https://management.example/.default")});
    EXPECT_EQ(credential->contexts[0].tenantId, QStringLiteral("tenant-1"));
    const RecordedRequest &request = server.requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("Authorization"), "Bearer arm-token");
    EXPECT_TRUE(request.header("Content-Type").startsWith("application/json"));
    EXPECT_EQ(request.body, QStringLiteral("{\"a\":\"é\"}").toUtf8());
}

TEST_F(AzureRestClientTest, ABlankSuccessIsNoDocumentAndAnEmptyObjectIsADocument)
{
    server.enqueue(FakeResponse(200, ""));
    EXPECT_FALSE(get().has_value());
    server.enqueue(FakeResponse(204, " \r\n "));
    EXPECT_FALSE(get().has_value());
    server.enqueue(FakeResponse(200, "{}"));
    const auto document = get();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isObject());
    EXPECT_TRUE(document->object().isEmpty());
    EXPECT_FALSE(server.requests().at(0).hasHeader("Content-Type"));
}

TEST_F(AzureRestClientTest, ASuccessThatIsNotJsonFails)
{
    server.enqueue(FakeResponse(200, "<html>"));
    EXPECT_THROW(get(), Error);
}

TEST_F(AzureRestClientTest, AFailureStatusCarriesTheServicesErrorText)
{
    struct Case {
        FakeResponse response;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {FakeResponse(403, R"({"error":{"code":"AuthorizationFailed","message":"No access."}})"), 403,
            "Azure request failed (403): AuthorizationFailed: No access."},
        {FakeResponse(404, R"({"error":{"message":"Gone away."}})"), 404, "Azure request failed (404): : Gone away."},
        {FakeResponse(409, R"({"other":1})", {}, "Conflict Here"), 409, "Azure request failed (409): Conflict Here"},
        {FakeResponse(500, R"({"error":"text"})", {}, "Broken"), 500, "Azure request failed (500): Broken"},
    };
    for (const Case &c : cases) {
        const AzureRestException failure = failureOf(c.response);
        EXPECT_EQ(failure.statusCode(), c.status);
        EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
    }
}

TEST_F(AzureRestClientTest, AFailureWithoutAReasonPhraseNamesTheStandardOne)
{
    server.setHandler([](const std::shared_ptr<FakeExchange> &exchange) {
        exchange->sendRaw("HTTP/1.1 502 \r\nContent-Length: 6\r\nConnection: close\r\n\r\n<html>");
        exchange->close();
    });
    try {
        get();
        ADD_FAILURE() << "no failure";
    } catch (const AzureRestException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Azure request failed (502): Bad Gateway"));
        EXPECT_EQ(e.statusCode(), 502);
    }
    EXPECT_EQ(AzureRestClient::readError(QStringLiteral("x"), std::nullopt), QStringLiteral("Unknown error"));
}

TEST_F(AzureRestClientTest, TokenFailuresAndCancellationReachTheCallerUnchanged)
{
    struct NoSignIn : TokenCredential {
        QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext, std::stop_token) override
        {
            throw SignInRequiredException();
            co_return AccessToken {};
        }
    };
    AzureRestClient signedOut(std::make_shared<NoSignIn>(), std::make_shared<HttpClient>());
    EXPECT_THROW(run(signedOut.sendAsync("GET", server.url().toString(), QStringLiteral("s"), std::nullopt,
                     std::nullopt)),
        SignInRequiredException);
    EXPECT_TRUE(server.requests().isEmpty());

    std::stop_source stop;
    auto task = client.sendAsync("GET", server.url().toString(), QStringLiteral("s"), std::nullopt, std::nullopt,
        stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return server.pendingCount() == 1; }));
    stop.request_stop();
    EXPECT_THROW(run(std::move(task)), OperationCanceled);
}

TEST_F(AzureRestClientTest, AnAnswerThatNeverEndsFailsOnceItPassesTheCap)
{
    // A page of a list, and an error answer alike.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        EndlessBody endless(EndlessBody::Pace::Flood, status);
        // What the server sent bounds what was read: the cap, and what the sockets hold on the way.
        const Bounded outcome = runAgainst(endless,
            client.sendAsync("GET", endless.url(QStringLiteral("/subscriptions")).toString(), QStringLiteral("s"),
                std::nullopt, std::nullopt),
            AzureRestClient::MaxAnswerBytes + 16 * 1024 * 1024);
        ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
        EXPECT_TRUE(outcome.failedWith<HttpBodyTooLarge>());
    }
}

TEST_F(AzureRestClientTest, TheClientsTimeOutCoversTheWholeAnswer)
{
    // The body keeps coming, a byte at a time, and never ends.
    EndlessBody trickle(EndlessBody::Pace::Trickle);
    AzureRestClient impatient(credential, std::make_shared<HttpClient>(std::chrono::milliseconds(300)));
    const Bounded outcome = runAgainst(trickle,
        impatient.sendAsync("GET", trickle.url(QStringLiteral("/subscriptions")).toString(), QStringLiteral("s"),
            std::nullopt, std::nullopt));
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    EXPECT_TRUE(outcome.failedWith<HttpTimeout>());
}

} // namespace
