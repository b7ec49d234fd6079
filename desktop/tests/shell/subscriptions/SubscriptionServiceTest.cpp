#include "core/net/AzureRestClient.h"
#include "core/net/AzureRestException.h"
#include "shell/subscriptions/SubscriptionService.h"
#include "support/EndlessBody.h"
#include "support/EventLoop.h"
#include "support/FakeCredential.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Shell;
using namespace Tarnwick::Test;
using Tarnwick::Core::HttpClient;
using Tarnwick::Core::Resources::AzureRestClient;
using Tarnwick::Core::Resources::AzureRestException;

namespace {

QByteArray item(const char *id, const char *name, const char *state)
{
    return QByteArray(R"({"subscriptionId":")") + id + R"(","displayName":")" + name + R"(","tenantId":"t","state":")"
        + state + R"("})";
}

class SubscriptionServiceTest : public ::testing::Test {
protected:
    QByteArray page(const QList<QByteArray> &items, const QString &next = {}) const
    {
        QByteArray body = "{\"value\":[" + items.join(',') + "]";
        if (!next.isEmpty())
            body += ",\"nextLink\":\"" + next.toUtf8() + "\"";
        return body + "}";
    }

    QList<AzureSubscription> list(std::optional<QString> tenant = std::nullopt)
    {
        return run(service.getSubscriptionsAsync(tenant));
    }

    QStringList names(const QList<AzureSubscription> &subscriptions) const
    {
        QStringList result;
        for (const AzureSubscription &s : subscriptions)
            result << s.name;
        return result;
    }

    FakeHttpServer server {FakeHttpServer::Scheme::Http};
    std::shared_ptr<FakeCredential> credential = std::make_shared<FakeCredential>();
    QString base = server.url(QStringLiteral("/")).toString().chopped(1);
    SubscriptionService service {
        std::make_shared<AzureRestClient>(credential, std::make_shared<HttpClient>()), base + QLatin1Char('/')};
};

TEST_F(SubscriptionServiceTest, ReadsThreePagesInOrderThroughTheirNextLinks)
{
    server.enqueue(FakeResponse(200, page({item("1", "c", "Enabled")}, base + QStringLiteral("/subscriptions?page=2"))));
    server.enqueue(FakeResponse(200, page({item("2", "b", "Enabled")}, base + QStringLiteral("/subscriptions?page=3"))));
    server.enqueue(FakeResponse(200, page({item("3", "a", "Enabled")})));
    const auto subscriptions = list(QStringLiteral("tenant-9"));
    EXPECT_EQ(names(subscriptions), (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].target, "/subscriptions?api-version=2022-12-01");
    EXPECT_EQ(server.requests()[1].target, "/subscriptions?page=2");
    EXPECT_EQ(server.requests()[2].target, "/subscriptions?page=3");
    for (const auto &context : credential->contexts) {
        EXPECT_EQ(context.scopes, QStringList {base + QStringLiteral("/.default")});
        EXPECT_EQ(context.tenantId, QStringLiteral("tenant-9"));
    }
    EXPECT_EQ(subscriptions[0], (AzureSubscription {QStringLiteral("3"), QStringLiteral("a"), QStringLiteral("t"),
                                    QStringLiteral("Enabled")}));
}

TEST_F(SubscriptionServiceTest, ANextLinkElsewhereIsNotFollowed)
{
    const QString elsewhere[] = {
        server.url(QStringLiteral("/subscriptions?page=2"), QStringLiteral("localhost")).toString(),
        QStringLiteral("https") + base.mid(4) + QStringLiteral("/subscriptions?page=2"),
        base + QStringLiteral(".evil.example/subscriptions"),
        base, // no path
    };
    for (const QString &next : elsewhere) {
        const int before = int(server.requests().size());
        server.enqueue(FakeResponse(200, page({item("1", "a", "Enabled")}, next)));
        EXPECT_EQ(list().size(), 1) << next.toStdString();
        EXPECT_EQ(server.requests().size(), before + 1) << next.toStdString();
    }
    // The same base in other letter case is the same base.
    server.enqueue(FakeResponse(200, page({item("1", "a", "Enabled")}, base.toUpper() + QStringLiteral("/s?p=2"))));
    server.enqueue(FakeResponse(200, page({item("2", "b", "Enabled")})));
    EXPECT_EQ(list().size(), 2);
}

TEST_F(SubscriptionServiceTest, StopsAfterFiftyPagesWithWhatTheyGave)
{
    server.setHandler([this](const std::shared_ptr<FakeExchange> &exchange) {
        const QByteArray id = QByteArray::number(server.requests().size());
        exchange->respond(FakeResponse(200, page({item(id, id, "Enabled")}, base + QStringLiteral("/subscriptions?n=") + id)));
    });
    EXPECT_EQ(list().size(), 50);
    EXPECT_EQ(server.requests().size(), 50);
}

TEST_F(SubscriptionServiceTest, EnabledFirstThenByNameKeepingThePagesOrder)
{
    server.enqueue(FakeResponse(200,
        page({item("1", "Alpha", "Disabled"), item("2", "beta", "Enabled"), item("3", "Alpha", "Enabled"),
                 item("4", "alpha", "ENABLED"), item("5", "_x", "Enabled"), item("6", "Zed", "Warned")})));
    const auto subscriptions = list();
    QStringList ids;
    for (const AzureSubscription &s : subscriptions)
        ids << s.id;
    EXPECT_EQ(ids, (QStringList {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("5"),
                       QStringLiteral("1"), QStringLiteral("6")}));
}

TEST_F(SubscriptionServiceTest, ItemsWithoutAStringIdAreSkippedAndMissingTextsAreEmpty)
{
    server.enqueue(FakeResponse(200,
        R"({"value":[{"displayName":"no id"},{"subscriptionId":7},{"subscriptionId":""},)"
        R"({"subscriptionId":"id-1","displayName":"","tenantId":null},"text",)"
        R"({"SubscriptionId":"wrong case"}],"nextLink":5})"));
    const auto subscriptions = list();
    ASSERT_EQ(subscriptions.size(), 1);
    EXPECT_EQ(subscriptions[0], (AzureSubscription {QStringLiteral("id-1"), QStringLiteral("id-1"), QString(), QString()}));
}

TEST_F(SubscriptionServiceTest, APageThatNeverEndsFailsTheListingAtItsCap)
{
    EndlessBody endless;
    SubscriptionService endlessPages {std::make_shared<AzureRestClient>(credential, std::make_shared<HttpClient>()),
        endless.url(QStringLiteral("/")).toString()};
    // What the server sent bounds what was read: the cap, and what the sockets hold on the way.
    const Bounded outcome = runAgainst(
        endless, endlessPages.getSubscriptionsAsync(std::nullopt), AzureRestClient::MaxAnswerBytes + 16 * 1024 * 1024);
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    EXPECT_TRUE(outcome.failedWith<Tarnwick::Core::HttpBodyTooLarge>());
    EXPECT_EQ(endless.requests(), 1);
}

TEST_F(SubscriptionServiceTest, AnEmptyAnswerEndsTheListingAndAFailureDropsEverything)
{
    server.enqueue(FakeResponse(200, page({item("1", "a", "Enabled")}, base + QStringLiteral("/subscriptions?p=2"))));
    server.enqueue(FakeResponse(200, ""));
    EXPECT_EQ(list().size(), 1);

    server.enqueue(FakeResponse(200, page({item("1", "a", "Enabled")}, base + QStringLiteral("/subscriptions?p=2"))));
    server.enqueue(FakeResponse(403, R"({"error":{"code":"Denied","message":"No."}})"));
    try {
        list();
        ADD_FAILURE() << "no failure";
    } catch (const AzureRestException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Azure request failed (403): Denied: No."));
    }

    server.enqueue(FakeResponse(200, R"({"value":{"subscriptionId":"x"}})"));
    EXPECT_TRUE(list().isEmpty());
}

} // namespace
