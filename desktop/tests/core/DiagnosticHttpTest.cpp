#include "core/net/DiagnosticHttp.h"
#include "core/async/Async.h"
#include "core/identity/DiagnosticCredential.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Core::Diagnostics;
using namespace Tarnwick::Test;
using namespace std::chrono_literals;

namespace {

// Each test logs into a file of its own; lines() gives its entries without the time stamps.
class DiagnosticLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagnosticLog::turnOff();
        path = DiagnosticLog::turnOn(dir.path()).value_or(QString());
        ASSERT_FALSE(path.isEmpty());
        skip = QFile(path).size();
    }
    void TearDown() override { DiagnosticLog::turnOff(); }

    QStringList lines(const QString &area) const
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        file.seek(skip);
        QStringList found;
        const QString marker = QStringLiteral("[%1] ").arg(area);
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                found.append(line.mid(at + marker.size()));
        }
        return found;
    }

    template <typename E, typename T> void expectFailure(QCoro::Task<T> task)
    {
        try {
            run(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const E &) {
        }
    }

    QTemporaryDir dir;
    QString path;
    qint64 skip = 0;
};

using DiagnosticHttpLog = DiagnosticLines;

struct StubCredential : TokenCredential {
    std::function<AccessToken()> answer;
    QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext, std::stop_token stop) override
    {
        throwIfStopped(stop);
        co_return answer();
    }
};

} // namespace

TEST(DiagnosticHttp, NamesAPlaceWithoutSchemePortOrQuery)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://user:pw@management.azure.com:8443/subscriptions?api-version=2022-12-01#f",
            "management.azure.com/subscriptions"},
        {"https://127.0.0.1:5000/", "127.0.0.1/"},
        {"a/b?c=d", "a/b"},
        {"a/b", "a/b"},
    };
    for (const auto &[address, place] : cases)
        EXPECT_EQ(DiagnosticHttp::where(QUrl(address)), place) << address;
}

TEST_F(DiagnosticHttpLog, LogsEachAnswerAtItsHeaders)
{
    FakeHttpServer server;
    std::shared_ptr<FakeExchange> stream;
    server.setHandler([&](const auto &exchange) {
        if (exchange->request().path() == "/missing") {
            exchange->respond({404, "gone"});
        } else {
            stream = exchange;
            exchange->beginChunked(200, {{"Content-Type", "text/event-stream"}});
        }
    });
    HttpClient client(HttpClient::defaultTimeout, {TestCa::shared().caCertificate()});

    HttpRequest request("POST", server.url("/subscriptions?api-version=1&code=secret-query"));
    request.setHeader("Authorization", "Bearer secret-token-value");
    auto streaming = run(DiagnosticHttp::sendAsync(client, request));
    EXPECT_EQ(streaming.statusCode(), 200);
    EXPECT_TRUE(stream->isOpen()) << "the send waited for the body";
    auto missing = run(DiagnosticHttp::sendAsync(client, HttpRequest("GET", server.url("/missing"))));
    EXPECT_EQ(missing.statusCode(), 404);
    EXPECT_EQ(run(missing.readAllAsync()), "gone");

    const QStringList logged = lines("Azure");
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression("^POST 127\\.0\\.0\\.1/subscriptions 200 in \\d+ ms$").match(logged[0]).hasMatch())
        << logged[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^GET 127\\.0\\.0\\.1/missing 404 in \\d+ ms$").match(logged[1]).hasMatch())
        << logged[1].toStdString();
    const QString all = logged.join('\n');
    for (const QString &hidden : {QString::number(server.port()), QStringLiteral("secret"), QStringLiteral("https")})
        EXPECT_FALSE(all.contains(hidden)) << hidden.toStdString();
}

TEST_F(DiagnosticHttpLog, LogsTheClientsFailuresButNotTheCallersCancellation)
{
    FakeHttpServer server; // never answers
    HttpClient quick(50ms, {TestCa::shared().caCertificate()});
    expectFailure<HttpTimeout>(DiagnosticHttp::sendAsync(quick, HttpRequest("GET", server.url("/slow?x=1"))));

    quint16 closedPort;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    HttpClient patient(HttpClient::defaultTimeout, {TestCa::shared().caCertificate()});
    expectFailure<HttpRequestError>(DiagnosticHttp::sendAsync(
        patient, HttpRequest("PUT", QUrl(QStringLiteral("https://127.0.0.1:%1/consoles/default").arg(closedPort)))));

    std::stop_source stop;
    const auto before = server.requests().size();
    auto cancelled = DiagnosticHttp::sendAsync(patient, HttpRequest("GET", server.url("/cancelled")), stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() > before; }));
    stop.request_stop();
    expectFailure<OperationCanceled>(std::move(cancelled));

    const QStringList logged = lines("Azure");
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression("^GET 127\\.0\\.0\\.1/slow after \\d+ ms failed: "
                                   "System\\.Threading\\.Tasks\\.TaskCanceledException: The request to 127\\.0\\.0\\.1 "
                                   "took longer than 0\\.05 seconds\\.$")
                    .match(logged[0])
                    .hasMatch())
        << logged[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression("^PUT 127\\.0\\.0\\.1/consoles/default after \\d+ ms failed: "
                           "System\\.Net\\.Http\\.HttpRequestException: 127\\.0\\.0\\.1 refused the connection\\.$")
            .match(logged[1])
            .hasMatch())
        << logged[1].toStdString();
}

TEST(DiagnosticCredential, DescribesTheScopesAndTenant)
{
    EXPECT_EQ(DiagnosticCredential::describe({{"https://management.azure.com//.default"}, std::nullopt}),
        "https://management.azure.com//.default in the home tenant");
    EXPECT_EQ(DiagnosticCredential::describe({{"a", "b"}, QStringLiteral("  ")}), "a b in the home tenant");
    EXPECT_EQ(DiagnosticCredential::describe({{"a"}, QStringLiteral("contoso-id")}), "a in tenant contoso-id");
}

TEST_F(DiagnosticHttpLog, LogsEachTokenAndEachFailureButNoCancellation)
{
    auto inner = std::make_shared<StubCredential>();
    DiagnosticCredential credential(inner, QStringLiteral("az login"));
    const AccessToken token {
        QStringLiteral("eyJ-secret-token"), QDateTime(QDate(2026, 3, 1), QTime(15, 5, 33), QTimeZone(3600))};
    inner->answer = [&] { return token; };
    EXPECT_EQ(run(credential.getTokenAsync({{"https://management.azure.com//.default"}, std::nullopt}, {})), token);
    run(credential.getTokenAsync({{"https://graph.microsoft.com/.default"}, QStringLiteral("t1")}, {}));

    inner->answer = []() -> AccessToken { throw Error(QStringLiteral("az is not signed in.")); };
    expectFailure<Error>(credential.getTokenAsync({{"s"}, std::nullopt}, {}));
    std::stop_source stopped;
    stopped.request_stop();
    expectFailure<OperationCanceled>(credential.getTokenAsync({{"s"}, std::nullopt}, stopped.get_token()));
    inner->answer = []() -> AccessToken { throw HttpTimeout(QStringLiteral("Slow.")); };
    expectFailure<HttpTimeout>(credential.getTokenAsync({{"s"}, std::nullopt}, {}));

    const QStringList logged = lines("Token");
    ASSERT_EQ(logged.size(), 3) << logged.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression("^Got a token for https://management\\.azure\\.com//\\.default in the home tenant "
                                   "with az login in \\d+ ms, good until 14:05:33 UTC$")
                    .match(logged[0])
                    .hasMatch())
        << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith("Got a token for https://graph.microsoft.com/.default in tenant t1 with az login"))
        << logged[1].toStdString();
    EXPECT_EQ(logged[2],
        "A token for s in the home tenant with az login failed: Tarnwick.Core.Error: az is not "
        "signed in.");
    EXPECT_FALSE(logged.join('\n').contains("secret-token"));
}
