#include "shell/cloud/CloudShellClient.h"
#include "core/net/HttpClient.h"
#include "shell/cloud/CloudShellException.h"
#include "support/EndlessBody.h"
#include "support/EventLoop.h"
#include "support/FakeCredential.h"
#include "support/FakeHttpServer.h"

#include <QDateTime>
#include <deque>
#include <gtest/gtest.h>
#include <map>

using namespace Tarnwick::Shell;
using namespace std::chrono_literals;
using Tarnwick::Core::AccessToken;
using Tarnwick::Core::HttpClient;
using Tarnwick::Core::TokenCredential;
using Tarnwick::Core::TokenRequestContext;
using Tarnwick::Test::FakeExchange;
using Tarnwick::Test::FakeHttpServer;
using Tarnwick::Test::FakeResponse;
using Tarnwick::Test::run;

namespace {

const QString Page = QStringLiteral("https://ux.console.azure.com");
const QString SettingsPath = QStringLiteral("/providers/Microsoft.Portal/userSettings/cloudconsole");
const QString ConsolePath = QStringLiteral("/providers/Microsoft.Portal/consoles/default");
const QString NotSetUp
    = QStringLiteral("Cloud Shell is not set up for this account yet. Open https://ux.console.azure.com "
                     "once, choose Bash or PowerShell and how to keep files, then try again here.");
const QString CouldNotStart = QStringLiteral(
    "Cloud Shell could not start. Try again in a minute, or open https://ux.console.azure.com to see why.");

QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CloudShellException &e) {
        return e.message();
    }
    ADD_FAILURE() << "no CloudShellException";
    return {};
}

class CloudShellClientTest : public ::testing::Test {
protected:
    CloudShellClientTest()
    {
        server.setHandler([this](const std::shared_ptr<FakeExchange> &exchange) {
            const auto &request = exchange->request();
            const QByteArray key = request.method + ' ' + request.path().toUtf8();
            if (cuts[key] > 0) {
                --cuts[key];
                exchange->close();
                return;
            }
            auto &queue = routes[key];
            if (queue.empty()) {
                exchange->respond(FakeResponse(599, "no answer queued"));
                return;
            }
            exchange->respond(queue.front());
            if (queue.size() > 1)
                queue.pop_front();
        });
        client = makeClient();
    }

    std::shared_ptr<CloudShellClient> makeClient(std::optional<QString> tenant = QStringLiteral(" contoso "))
    {
        auto http = std::make_shared<HttpClient>(
            HttpClient::defaultTimeout, QList<QSslCertificate> {Tarnwick::Test::TestCa::shared().caCertificate()});
        auto delay = [this](std::chrono::milliseconds wait, std::stop_token) -> QCoro::Task<void> {
            delays.push_back(wait);
            co_return;
        };
        return std::make_shared<CloudShellClient>(credential, http, tenant, delay,
            CloudShellEndpoints {server.url(QStringLiteral("/")).toString(),
                QStringLiteral("https://management.core.windows.net/"), Page});
    }

    // Answers for one method and path; the last one keeps answering.
    void answer(const QByteArray &method, const QString &path, std::vector<FakeResponse> responses)
    {
        routes[method + ' ' + path.toUtf8()] = {responses.begin(), responses.end()};
    }

    QByteArray console() const { return server.url(QStringLiteral("/consoles/c1/")).toEncoded(); }
    QString consoleText() const { return server.url(QStringLiteral("/consoles/c1")).toString(); }

    QByteArray succeeded() const
    {
        return R"({"properties":{"provisioningState":"Succeeded","uri":")" + console() + R"("}})";
    }

    QStringList methods() const
    {
        QStringList result;
        for (const auto &r : server.requests())
            result << QString::fromUtf8(r.method);
        return result;
    }

    FakeHttpServer server;
    std::shared_ptr<Tarnwick::Test::FakeCredential> credential
        = std::make_shared<Tarnwick::Test::FakeCredential>(QStringLiteral("tok"), true);
    std::map<QByteArray, std::deque<FakeResponse>> routes;
    // How many requests of a method and path find their connection closed before any answer.
    std::map<QByteArray, int> cuts;
    std::vector<std::chrono::milliseconds> delays;
    std::shared_ptr<CloudShellClient> client;
};

TEST_F(CloudShellClientTest, OpeningSequenceSendsTheExactRequests)
{
    answer("GET", SettingsPath,
        {FakeResponse(200,
            R"({"properties":{"preferredShellType":"BASH","preferredLocation":" westeurope ",)"
            R"("sessionType":"ephemeral","storageProfile":{"x":1}}})")});
    answer("PUT", ConsolePath, {FakeResponse(201, R"({"properties":{"provisioningState":"Provisioning"}})")});
    answer("GET", ConsolePath, {FakeResponse(200, succeeded())});
    answer("POST", QStringLiteral("/consoles/c1/terminals"),
        {FakeResponse(201, R"({"id":"t 1","socketUri":"wss://ignored.example/x"})")});

    QStringList status;
    auto statusFunction = [&status](QString line) -> QCoro::Task<void> {
        status << line;
        co_return;
    };
    const CloudShellTerminal terminal = run(client->openAsync(std::nullopt, 0, 5000, statusFunction));

    EXPECT_EQ(status,
        QStringList({QStringLiteral("Reading your Cloud Shell settings"),
            QStringLiteral("Starting Cloud Shell in westeurope"), QStringLiteral("Opening Bash")}));
    const auto &requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(methods(), QStringList({"GET", "PUT", "GET", "POST"}));
    EXPECT_EQ(requests[0].target, SettingsPath.toUtf8() + "?api-version=2025-09-01-preview");
    EXPECT_EQ(requests[1].target, ConsolePath.toUtf8() + "?api-version=2025-09-01-preview");
    EXPECT_EQ(requests[2].target, requests[1].target);
    EXPECT_EQ(requests[3].target, "/consoles/c1/terminals?cols=80&rows=1000&version=2019-01-01&shell=bash");
    for (const auto &r : requests) {
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.method.toStdString() << r.target.toStdString();
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
    EXPECT_FALSE(requests[0].hasHeader("x-ms-console-preferred-location"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_EQ(requests[1].header("x-ms-console-preferred-location"), "westeurope");
    EXPECT_EQ(requests[2].header("x-ms-console-preferred-location"), "westeurope");
    EXPECT_EQ(requests[1].body, R"({"properties":{"osType":"linux"}})");
    EXPECT_EQ(requests[1].body.size(), 33);
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(requests[2].body.isEmpty());
    EXPECT_EQ(requests[3].body, "{}");
    EXPECT_EQ(requests[3].header("Referer"), consoleText().toUtf8());
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds> {1s});

    ASSERT_EQ(credential->contexts.size(), 1u);
    EXPECT_EQ(credential->contexts[0].scopes, QStringList {"https://management.core.windows.net//.default"});
    EXPECT_EQ(credential->contexts[0].tenantId, QStringLiteral("contoso"));

    EXPECT_EQ(terminal.consoleUri.toString(), consoleText());
    EXPECT_EQ(terminal.terminalId, "t 1");
    EXPECT_EQ(terminal.shell, ShellKind::Bash);
    EXPECT_EQ(terminal.socketUri.toString(QUrl::FullyEncoded),
        QStringLiteral("wss://127.0.0.1:%1/consoles/c1/terminals/t%201").arg(server.port()));
    EXPECT_EQ(terminal.terminalUri().toString(QUrl::FullyEncoded), consoleText() + "/terminals/t%201");
}

TEST_F(CloudShellClientTest, SettingsAnswers)
{
    struct Case {
        int status;
        QByteArray body;
        QString message; // empty: succeeds
        ShellKind shell = ShellKind::PowerShell;
        std::optional<QString> location = std::nullopt;
    };
    const Case cases[] = {
        {404, R"({"properties":{"preferredShellType":"bash"}})", NotSetUp},
        {200, R"({"other":1})", NotSetUp},
        {200, "not json", NotSetUp},
        {200, "", NotSetUp},
        {403, R"({"error":{"code":"Forbidden","message":"No access."}})",
            "Azure would not let this account read your Cloud Shell settings: No access. Sign in again, or check that "
            "your "
            "account can use Cloud Shell."},
        {401, "",
            "Azure would not let this account read your Cloud Shell settings: Azure answered 401 Unauthorized. Sign in "
            "again, or check that your account can use Cloud Shell."},
        {503, "<html>", "Could not read your Cloud Shell settings: Azure answered 503 ServiceUnavailable."},
        {418, "", "Could not read your Cloud Shell settings: Azure answered 418 418."},
        {400, "{\"error\":{\"message\":\"Bad \\u001b[31mthing\\r\\n.\"}}",
            "Could not read your Cloud Shell settings: Bad [31mthing."},
        {200, R"({"properties":{"preferredShellType":"pwsh","preferredLocation":"   "}})", {}},
        {200, R"({"properties":{}})", {}},
        {200, R"({"Properties":{"PREFERREDSHELLTYPE":"Bash","preferredlocation":"eastus"}})", {}, ShellKind::Bash,
            QStringLiteral("eastus")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answer("GET", SettingsPath, {FakeResponse(c.status, c.body)});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messageOf([&] { run(client->getSettingsAsync()); }), c.message);
        } else {
            const auto settings = run(client->getSettingsAsync());
            EXPECT_EQ(settings.preferredShell, c.shell);
            EXPECT_EQ(settings.location, c.location);
        }
    }
}

TEST_F(CloudShellClientTest, OsTypeConflictDeletesAndPutsOnce)
{
    const FakeResponse conflict(409, R"({"error":{"code":"DeploymentOsTypeConflict","message":"Wrong OS."}})");
    answer("PUT", ConsolePath, {conflict, FakeResponse(200, succeeded())});
    answer("DELETE", ConsolePath, {FakeResponse(500)});
    EXPECT_EQ(run(client->provisionAsync({ShellKind::Bash, QStringLiteral("eastus"), false})).toEncoded(), console());
    EXPECT_EQ(methods(), QStringList({"PUT", "DELETE", "PUT"}));
    EXPECT_EQ(server.requests()[1].header("x-ms-console-preferred-location"), "eastus");
    EXPECT_TRUE(server.requests()[1].body.isEmpty());

    // A second conflict goes to the check; another code, or other letter case, goes there at once.
    answer("PUT", ConsolePath, {conflict});
    EXPECT_EQ(messageOf([&] { run(client->provisionAsync({})); }), "Could not start Cloud Shell: Wrong OS.");
    for (const char *code : {"deploymentostypeconflict", "SomethingElse"}) {
        routes.clear();
        const int before = int(server.requests().size());
        answer("PUT", ConsolePath,
            {FakeResponse(409, QByteArray(R"({"error":{"code":")") + code + R"(","message":"No."}})")});
        EXPECT_EQ(messageOf([&] { run(client->provisionAsync({})); }), "Could not start Cloud Shell: No.");
        EXPECT_EQ(server.requests().size(), before + 1) << code;
    }
}

TEST_F(CloudShellClientTest, ProvisioningPollsUpToThirtyAnswers)
{
    answer("PUT", ConsolePath, {FakeResponse(200, R"({"properties":{"provisioningState":"Provisioning"}})")});
    // Succeeded without an address goes on polling.
    answer("GET", ConsolePath, {FakeResponse(200, R"({"properties":{"provisioningState":"Succeeded"}})")});
    EXPECT_EQ(messageOf([&] { run(client->provisionAsync({})); }), CouldNotStart);
    EXPECT_EQ(server.requests().size(), 30);
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>(29, 1s));

    // A usable address wins even on the thirtieth answer.
    delays.clear();
    std::vector<FakeResponse> polls(28, FakeResponse(200, R"({"properties":{"provisioningState":"Creating"}})"));
    polls.push_back(FakeResponse(200, succeeded()));
    answer("GET", ConsolePath, polls);
    EXPECT_EQ(run(client->provisionAsync({})).toEncoded(), console());
    EXPECT_EQ(delays.size(), 29u);

    answer("PUT", ConsolePath, {FakeResponse(200, R"({"properties":{"provisioningState":"fAiLeD"}})")});
    delays.clear();
    EXPECT_EQ(messageOf([&] { run(client->provisionAsync({})); }), CouldNotStart);
    EXPECT_TRUE(delays.empty());
}

TEST_F(CloudShellClientTest, ConsoleAddressMustBeSecureAndHeadersCleanOfLineBreaks)
{
    answer("PUT", ConsolePath,
        {FakeResponse(200, R"({"properties":{"provisioningState":"Succeeded","uri":"http://console.example/c"}})")});
    EXPECT_EQ(messageOf([&] {
        run(client->provisionAsync({ShellKind::Bash, QStringLiteral("a\r\nX-Evil: 1"), false}));
    }),
        "Cloud Shell gave a console address that is not secure. Try again in a minute, or open "
        "https://ux.console.azure.com.");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("x-ms-console-preferred-location"));
    EXPECT_FALSE(server.requests()[0].hasHeader("X-Evil"));
}

TEST_F(CloudShellClientTest, TerminalCreationRetriesOnlyBareServerErrors)
{
    const QString path = QStringLiteral("/consoles/c1/terminals");
    const QUrl consoleUrl = QUrl::fromEncoded(console());
    answer("POST", path,
        {FakeResponse(503), FakeResponse(504, R"({"error":{"message":"busy"}})"), FakeResponse(502, "oops"),
            FakeResponse(201, R"({"id":"abc"})")});
    auto terminal = run(client->createTerminalAsync(consoleUrl, ShellKind::PowerShell, 120, 30));
    EXPECT_EQ(terminal.terminalId, "abc");
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds> {1s, 2s, 3s}));
    EXPECT_EQ(server.requests().last().target, "/consoles/c1/terminals?cols=120&rows=30&version=2019-01-01&shell=pwsh");

    delays.clear();
    answer("POST", path, {FakeResponse(500, R"({"error":{"code":"X","message":"Broken."}})")});
    EXPECT_EQ(messageOf([&] { run(client->createTerminalAsync(consoleUrl, ShellKind::Bash, 80, 24)); }),
        "Could not open a terminal: Broken.");
    EXPECT_TRUE(delays.empty());

    const int before = int(server.requests().size());
    answer("POST", path, {FakeResponse(504)});
    EXPECT_EQ(messageOf([&] { run(client->createTerminalAsync(consoleUrl, ShellKind::Bash, 80, 24)); }),
        "Could not open a terminal: Azure answered 504 GatewayTimeout.");
    EXPECT_EQ(server.requests().size(), before + 10);
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds> {1s, 2s, 3s, 4s, 5s, 6s, 7s, 8s, 9s}));

    for (const char *body : {R"({"id":"  "})", R"({"socketUri":"x"})", "nothing"}) {
        answer("POST", path, {FakeResponse(201, body)});
        EXPECT_EQ(messageOf([&] { run(client->createTerminalAsync(consoleUrl, ShellKind::Bash, 80, 24)); }),
            "Cloud Shell opened no terminal. Try again in a minute.");
    }
}

TEST_F(CloudShellClientTest, ACutConnectionFailsTheCallAndNothingIsSentAgain)
{
    const QString terminals = QStringLiteral("/consoles/c1/terminals");
    cuts["GET " + SettingsPath.toUtf8()] = 1;
    cuts["PUT " + ConsolePath.toUtf8()] = 1;
    cuts["POST " + terminals.toUtf8()] = 1;
    // Were the terminal request sent again, this answer would open a second terminal.
    answer("POST", terminals, {FakeResponse(201, R"({"id":"second"})")});

    const auto failure = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const Tarnwick::Core::HttpRequestError &e) {
            return e.message();
        }
        return QStringLiteral("no transport failure");
    };
    const QString closed = QStringLiteral("127.0.0.1 closed the connection before it answered.");
    EXPECT_EQ(failure([&] { run(client->getSettingsAsync()); }), closed);
    EXPECT_EQ(failure([&] { run(client->provisionAsync(CloudShellSettings {ShellKind::Bash, {}, false})); }), closed);
    EXPECT_EQ(failure([&] { run(client->createTerminalAsync(QUrl::fromEncoded(console()), ShellKind::Bash, 80, 24)); }),
        closed);
    EXPECT_EQ(methods(), QStringList({"GET", "PUT", "POST"}));
    EXPECT_TRUE(delays.empty());
}

TEST_F(CloudShellClientTest, AnAnswerThatNeverEndsFailsTheCallAtItsCap)
{
    Tarnwick::Test::EndlessBody endless;
    CloudShellClient endlessAnswers(credential, std::make_shared<HttpClient>(), std::nullopt, nullptr,
        CloudShellEndpoints {
            endless.url(QStringLiteral("/")).toString(), QStringLiteral("https://management.core.windows.net/"), Page});
    // What the server sent bounds what was read: a few mebibytes, and what the sockets hold on the way.
    const auto outcome = Tarnwick::Test::runAgainst(endless, endlessAnswers.getSettingsAsync(), 24 * 1024 * 1024);
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    EXPECT_TRUE(outcome.failedWith<Tarnwick::Core::HttpBodyTooLarge>());
}

TEST_F(CloudShellClientTest, RedirectsAreNotFollowedWithTheToken)
{
    answer("POST", QStringLiteral("/consoles/c1/terminals"),
        {FakeResponse(307, {}, {{"Location", server.url(QStringLiteral("/elsewhere")).toEncoded()}})});
    EXPECT_EQ(messageOf([&] { run(client->createTerminalAsync(QUrl::fromEncoded(console()), ShellKind::Bash, 1, 1)); }),
        "Could not open a terminal: Azure answered 307 TemporaryRedirect.");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CloudShellClientTest, ResizePostsTheSizeWithAnEmptyJsonBody)
{
    CloudShellTerminal terminal {QUrl::fromEncoded(console()), QStringLiteral("a/b"), {}, ShellKind::Bash};
    answer("POST", QStringLiteral("/consoles/c1/terminals/a%2Fb/size"), {FakeResponse(200)});
    run(client->resizeAsync(terminal, 2000, -3));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &r = server.requests()[0];
    EXPECT_EQ(r.target, "/consoles/c1/terminals/a%2Fb/size?cols=1000&rows=24&version=2019-01-01");
    EXPECT_EQ(r.header("Content-Length"), "0");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_FALSE(r.hasHeader("Referer"));

    answer("POST", QStringLiteral("/consoles/c1/terminals/a%2Fb/size"), {FakeResponse(403)});
    EXPECT_EQ(messageOf([&] { run(client->resizeAsync(terminal, 80, 24)); }),
        "Azure would not let this account resize the terminal: Azure answered 403 Forbidden. Sign in again, or "
        "check that your account can use Cloud Shell.");
}

TEST_F(CloudShellClientTest, TokenIsReusedWhileGoodForMoreThanFiveMinutes)
{
    answer("GET", SettingsPath, {FakeResponse(200, R"({"properties":{}})")});
    credential->lifetimeSeconds = 6 * 60;
    run(client->getSettingsAsync());
    run(client->getSettingsAsync());
    EXPECT_EQ(credential->contexts.size(), 1u);

    auto shortLived = makeClient(QStringLiteral("  "));
    credential->contexts.clear();
    credential->lifetimeSeconds = 4 * 60;
    run(shortLived->getSettingsAsync());
    run(shortLived->getSettingsAsync());
    ASSERT_EQ(credential->contexts.size(), 2u);
    EXPECT_FALSE(credential->contexts[0].tenantId.has_value());
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-2");
}

TEST(CloudShellSocketAddress, FromTheConsoleOrTheRelay)
{
    auto socket = [](const QString &console, std::optional<QString> socketUri, QString id = QStringLiteral("t 1")) {
        return CloudShellClient::socketOf(console, {id, std::move(socketUri)}, Page).toString(QUrl::FullyEncoded);
    };
    EXPECT_EQ(socket(QStringLiteral("https://westeurope.console.azure.com/cc-1/"), std::nullopt),
        "wss://westeurope.console.azure.com/cc-1/terminals/t%201");
    EXPECT_EQ(socket(QStringLiteral("https://ccon-prod-westeurope.servicebus.windows.net/cc-9/"),
                  QStringLiteral("wss://ccon-prod-westeurope.servicebus.windows.net/cc-9//x")),
        "wss://ccon-prod-westeurope.servicebus.windows.net/$hc/cc-9/terminals/t%201");

    const QString unknown = QStringLiteral("Cloud Shell gave a terminal address Tarnwick does not know. Try again in a "
                                           "minute, or open https://ux.console.azure.com.");
    const std::pair<QString, std::optional<QString>> refused[] = {
        {QStringLiteral("https://x.servicebus.windows.net/a"), QStringLiteral("wss://relay.example.com/a/b")},
        {QStringLiteral("https://x.servicebus.windows.net/a"), std::nullopt},
        {QStringLiteral("https://x.servicebus.windows.net/a"), QStringLiteral("wss://relay/x.net")},
        // Plain ws only to this computer.
        {QStringLiteral("https://x.servicebus.windows.net/a"), QStringLiteral("ws://relay.servicebus.windows.net/a/b")},
    };
    for (const auto &[console, socketUri] : refused)
        EXPECT_EQ(messageOf([&] { socket(console, socketUri); }), unknown) << console.toStdString();
}

TEST(CloudShellRecords, PrintedForms)
{
    CloudShellSettings settings {ShellKind::Bash, QStringLiteral("eastus"), true};
    EXPECT_EQ(settings.toString(), "CloudShellSettings { PreferredShell = Bash, Location = eastus, Ephemeral = True }");
    CloudShellTerminal terminal {QUrl(QStringLiteral("https://c.example/x//")), QStringLiteral("a b"),
        QUrl(QStringLiteral("wss://c.example/x/terminals/a%20b")), ShellKind::PowerShell};
    EXPECT_EQ(terminal.toString(),
        "CloudShellTerminal { ConsoleUri = https://c.example/x//, TerminalId = a b, SocketUri = "
        "wss://c.example/x/terminals/a%20b, Shell = PowerShell, TerminalUri = https://c.example/x/terminals/a%20b }");
}

} // namespace
