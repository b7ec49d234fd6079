#include "core/net/HttpClient.h"
#include "core/async/Async.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Test;
using namespace std::chrono_literals;

namespace {

HttpClient trustingClient(std::chrono::milliseconds timeout = HttpClient::defaultTimeout)
{
    return HttpClient(timeout, {TestCa::shared().caCertificate()});
}

template <typename E, typename T> E failureOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const E &e) {
        return e;
    }
    ADD_FAILURE() << "the expected failure did not come";
    throw std::logic_error("no failure");
}

} // namespace

TEST(HttpClient, SendsOverVerifiedTlsAndRecordsTheRequest)
{
    FakeHttpServer server;
    server.enqueue({200, "hello", {{"Content-Type", "text/plain"}}});
    auto client = trustingClient();

    HttpRequest request("POST", server.url("/token?x=1"));
    request.setHeader("X-Test", "a");
    request.setFormBody({{"grant_type", "refresh_token"}, {"scope", "a b&c"}});
    auto response = run(client.sendAsync(request));
    EXPECT_EQ(response.statusCode(), 200);
    EXPECT_EQ(response.header("content-type"), "text/plain");
    EXPECT_EQ(response.contentLength(), 5);
    EXPECT_EQ(run(response.readTextAsync()), "hello");

    ASSERT_EQ(server.requests().size(), 1);
    const auto &seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/token?x=1");
    EXPECT_EQ(seen.header("X-Test"), "a");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.body, "grant_type=refresh_token&scope=a%20b%26c");
}

TEST(HttpClient, RefusesAServerCertificateFromAnUnknownAuthority)
{
    FakeHttpServer server;
    server.enqueue({200, "never"});
    HttpClient systemOnly;
    HttpClient otherCa(HttpClient::defaultTimeout, {TestCa().caCertificate()});
    for (HttpClient *client : {&systemOnly, &otherCa}) {
        const auto error = failureOf<HttpRequestError>(client->sendAsync(HttpRequest("GET", server.url())));
        EXPECT_TRUE(error.message().startsWith("The secure connection to 127.0.0.1 could not be made: "))
            << error.message().toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, ReturnsFailureStatusesAsAnswers)
{
    FakeHttpServer server;
    server.setHandler([](const auto &exchange) {
        const int status = exchange->request().path().mid(1).toInt();
        exchange->respond({status, "body " + QByteArray::number(status), {}, "Custom Reason"});
    });
    auto client = trustingClient();
    for (int status : {201, 204, 400, 401, 404, 429, 500, 503}) {
        auto response = run(client.sendAsync(HttpRequest("GET", server.url(QStringLiteral("/%1").arg(status)))));
        EXPECT_EQ(response.statusCode(), status);
        EXPECT_EQ(response.isSuccess(), status < 300);
        EXPECT_EQ(response.reasonPhrase(), "Custom Reason");
        EXPECT_EQ(run(response.readAllAsync()), status == 204 ? "" : "body " + QByteArray::number(status));
    }
}

TEST(HttpClient, HandsOutStreamedPiecesWhileTheBodyIsStillOpen)
{
    FakeHttpServer server;
    std::shared_ptr<FakeExchange> stream;
    server.setHandler([&](const auto &exchange) {
        stream = exchange;
        exchange->beginChunked(200, {{"Content-Type", "text/event-stream"}});
    });
    auto client = trustingClient();
    run([&]() -> QCoro::Task<void> {
        auto response = co_await client.sendAsync(HttpRequest("GET", server.url("/events")));
        EXPECT_EQ(response.statusCode(), 200);
        for (QByteArray piece : {"data: one\n\n", "data: two\n\n"}) {
            stream->sendChunk(piece);
            EXPECT_EQ(co_await response.readChunkAsync(), piece);
        }
        stream->endChunked();
        EXPECT_EQ(co_await response.readChunkAsync(), std::nullopt);
    }());
}

TEST(HttpClient, StopsTheTimeOutAtTheHeadersForAStreamedBody)
{
    FakeHttpServer server;
    std::shared_ptr<FakeExchange> stream;
    server.setHandler([&](const auto &exchange) {
        stream = exchange;
        exchange->beginChunked(200);
    });
    auto client = trustingClient(2s);
    run([&]() -> QCoro::Task<void> {
        auto response = co_await client.sendAsync(HttpRequest("GET", server.url()));
        // The body stays open past the client's time-out.
        co_await delay(2500ms);
        stream->sendChunk("late");
        stream->endChunked();
        EXPECT_EQ(co_await response.readChunkAsync(), "late");
        EXPECT_EQ(co_await response.readChunkAsync(), std::nullopt);
    }());
}

TEST(HttpClient, TellsItsOwnTimeOutFromTheCallersCancellation)
{
    FakeHttpServer server; // never answers: every request waits in the pending list
    auto quick = trustingClient(50ms);
    const auto timeout = failureOf<HttpTimeout>(quick.sendAsync(HttpRequest("GET", server.url("/slow?secret=1"))));
    EXPECT_EQ(timeout.message(), "The request to 127.0.0.1 took longer than 0.05 seconds.");

    // A whole read of the body: the time-out runs to its end.
    server.setHandler([](const auto &exchange) { exchange->beginChunked(200); });
    auto bodyQuick = trustingClient(500ms);
    auto open = run(bodyQuick.sendAsync(HttpRequest("GET", server.url())));
    failureOf<HttpTimeout>(open.readAllAsync());
    server.setHandler(nullptr);

    auto patient = trustingClient();
    std::stop_source stop;
    const auto before = server.requests().size();
    auto pending = patient.sendAsync(HttpRequest("GET", server.url("/wait")), stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() > before; }));
    std::shared_ptr<FakeExchange> exchange;
    while (auto next = server.takePending())
        exchange = next;
    ASSERT_EQ(exchange->request().path(), "/wait");
    stop.request_stop();
    failureOf<OperationCanceled>(std::move(pending));
    EXPECT_TRUE(pumpUntil([&] { return !exchange->isOpen(); })) << "the connection stays open";
}

TEST(HttpClient, CancelsAReadOfAnOpenBody)
{
    FakeHttpServer server;
    server.setHandler([](const auto &exchange) { exchange->beginChunked(200); });
    auto client = trustingClient();
    auto response = run(client.sendAsync(HttpRequest("GET", server.url())));
    std::stop_source stop;
    auto reading = response.readChunkAsync(stop.get_token());
    stop.request_stop();
    failureOf<OperationCanceled>(std::move(reading));
}

TEST(HttpClient, FollowsNoRedirectForARequestWithACredential)
{
    FakeHttpServer server;
    server.setHandler([&](const auto &exchange) {
        // 307 keeps the body, which a request with a credential must not take elsewhere.
        if (exchange->request().path() == "/from")
            exchange->respond({307, {}, {{"Location", server.url("/to").toEncoded()}}});
        else
            exchange->respond({200, "landed"});
    });
    auto client = trustingClient();

    HttpRequest withToken("GET", server.url("/from"));
    withToken.setHeader("Authorization", "Bearer abc");
    HttpRequest withFormSecret("POST", server.url("/from"));
    withFormSecret.setFormBody({{"refresh_token", "r"}});
    withFormSecret.carriesCredential = true;
    for (const auto &request : {withToken, withFormSecret}) {
        auto response = run(client.sendAsync(request));
        EXPECT_EQ(response.statusCode(), 307);
    }
    EXPECT_EQ(server.requests().size(), 2);

    auto plain = run(client.sendAsync(HttpRequest("GET", server.url("/from"))));
    EXPECT_EQ(plain.statusCode(), 200);
    EXPECT_EQ(run(plain.readAllAsync()), "landed");
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(HttpClient, AcceptsPlainHttpOnlyOnLoopback)
{
    FakeHttpServer server(FakeHttpServer::Scheme::Http);
    server.enqueue({200, "local"});
    server.enqueue({200, "local"});
    HttpClient client;
    for (const auto &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        auto response = run(client.sendAsync(HttpRequest("GET", server.url("/", host))));
        EXPECT_EQ(run(response.readAllAsync()), "local");
    }

    for (const char *address : {"http://example.com/a?key=secret", "ftp://127.0.0.1/", "relative/path?q=1"}) {
        const auto error = failureOf<Error>(client.sendAsync(HttpRequest("GET", QUrl(address))));
        EXPECT_FALSE(error.message().contains("secret")) << error.message().toStdString();
        EXPECT_TRUE(error.message().startsWith("Tarnwick sends requests only over https"));
    }
}

TEST(HttpClient, AnAddressItRefusesIsAFailedRequest)
{
    FakeHttpServer plain(FakeHttpServer::Scheme::Http);
    QByteArray to;
    plain.setHandler([&](const auto &exchange) { exchange->respond({302, {}, {{"Location", to}}}); });
    HttpClient client;
    // Plain http to another machine, addresses without a host, and one asked for directly.
    for (const QByteArray address : {"http://example.com/a", "http:///a", "https:///a"}) {
        to = address;
        const auto redirected = failureOf<HttpAddressRefused>(client.sendAsync(HttpRequest("GET", plain.url("/from"))));
        EXPECT_TRUE(redirected.message().startsWith("Tarnwick sends requests only over https")) << address.constData();
        failureOf<HttpAddressRefused>(client.sendAsync(HttpRequest("GET", QUrl::fromEncoded(address))));
    }
    EXPECT_EQ(plain.requests().size(), 3);
}

TEST(HttpClient, ReportsTransportFailures)
{
    quint16 closedPort;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    auto client = trustingClient();
    const auto refused = failureOf<HttpRequestError>(
        client.sendAsync(HttpRequest("GET", QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort)))));
    EXPECT_EQ(refused.message(), "127.0.0.1 refused the connection.");

    // The connection breaks off in the middle of the body.
    FakeHttpServer server;
    server.setHandler([](const auto &exchange) {
        exchange->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
        exchange->close();
    });
    auto response = run(client.sendAsync(HttpRequest("GET", server.url())));
    failureOf<HttpRequestError>(response.readAllAsync());
}

TEST(HttpClient, CapsABodyRead)
{
    FakeHttpServer server;
    server.enqueue({200, QByteArray(10, 'x')});
    server.enqueue({200, QByteArray(11, 'x')});
    auto client = trustingClient();
    auto exact = run(client.sendAsync(HttpRequest("GET", server.url())));
    EXPECT_EQ(run(exact.readAllAsync({}, 10)).size(), 10);
    auto over = run(client.sendAsync(HttpRequest("GET", server.url())));
    failureOf<HttpBodyTooLarge>(over.readAllAsync({}, 10));
}

TEST(HttpClient, SendsEveryRequestOnceWhenTheConnectionIsCutBeforeTheAnswer)
{
    for (auto scheme : {FakeHttpServer::Scheme::Https, FakeHttpServer::Scheme::Http}) {
        FakeHttpServer server(scheme);
        server.setHandler([](const auto &exchange) { exchange->close(); });
        auto client = trustingClient();
        for (const QByteArray method : {"GET", "DELETE", "PUT", "POST"}) {
            const auto before = server.requests().size();
            HttpRequest request(method, server.url("/cut"));
            if (method == "PUT" || method == "POST")
                request.setBody(R"({"a":1})", "application/json");
            const auto error = failureOf<HttpRequestError>(client.sendAsync(request));
            EXPECT_EQ(error.message().toStdString(), "127.0.0.1 closed the connection before it answered.")
                << method.constData();
            // Whatever Qt queued would have reached the server by the time a second request does.
            server.setHandler([](const auto &exchange) { exchange->respond({204}); });
            EXPECT_EQ(run(client.sendAsync(HttpRequest("GET", server.url("/after")))).statusCode(), 204);
            server.setHandler([](const auto &exchange) { exchange->close(); });
            EXPECT_EQ(server.requests().size() - before, 2) << method.constData();
        }
    }
}

TEST(HttpClient, FollowsRedirectsAsBrowsersDo)
{
    FakeHttpServer server;
    FakeHttpServer plain(FakeHttpServer::Scheme::Http);
    int status = 0;
    server.setHandler([&](const auto &exchange) {
        if (exchange->request().path() == "/from")
            exchange->respond({status, {}, {{"Location", "/to"}}});
        else if (exchange->request().path() == "/down")
            exchange->respond({302, {}, {{"Location", plain.url("/to").toEncoded()}}});
        else
            exchange->respond({200, exchange->request().method + " " + exchange->request().body});
    });
    auto client = trustingClient();
    for (int s : {301, 302, 303, 307, 308}) {
        status = s;
        HttpRequest post("POST", server.url("/from"));
        post.setBody("x", "text/plain");
        auto response = run(client.sendAsync(post));
        EXPECT_EQ(response.statusCode(), 200) << s;
        EXPECT_EQ(response.url(), server.url("/to")) << s;
        EXPECT_EQ(run(response.readAllAsync()), s >= 307 ? "POST x" : "GET ") << s;
    }

    const auto error = failureOf<HttpRequestError>(client.sendAsync(HttpRequest("GET", server.url("/down"))));
    EXPECT_EQ(error.message().toStdString(), "127.0.0.1 sent the request on without a secure connection.");
    EXPECT_TRUE(plain.requests().isEmpty());
}
