#include "core/net/WebSocketClient.h"
#include "support/EventLoop.h"
#include "support/FakeWebSocketServer.h"
#include "support/TestCa.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using Tarnwick::Test::FakeWebSocketServer;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    void connectClient(const QString &path = QStringLiteral("/"))
    {
        run(client.connectAsync(server.url(path)));
        ASSERT_EQ(client.state(), WebSocketState::Open);
        ASSERT_TRUE(pumpUntil([&] { return server.handshakeDone; }));
    }

    WebSocketReceiveResult receive(qsizetype max = 16384) { return run(client.receiveAsync(max)); }

    FakeWebSocketServer server;
    WebSocketClient client;
};

WebSocketError connectError(WebSocketClient &client, const QUrl &url)
{
    try {
        run(client.connectAsync(url));
    } catch (const WebSocketException &e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.errorCode();
    }
    ADD_FAILURE() << "connect did not fail";
    return WebSocketError::Faulted;
}

TEST_F(WebSocketClientTest, HandshakeSendsTheUpgradeRequestAndMasksEveryFrame)
{
    connectClient(QStringLiteral("/terminals/a%20b?x=1"));
    EXPECT_EQ(server.requestTarget, "/terminals/a%20b?x=1");
    const QByteArray head = server.requestHead.toLower();
    for (const char *line :
        {"upgrade: websocket\r\n", "connection: upgrade\r\n", "sec-websocket-version: 13\r\n", "sec-websocket-key: "})
        EXPECT_TRUE(head.contains(line)) << line;
    EXPECT_TRUE(server.requestHead.contains("Host: 127.0.0.1:" + QByteArray::number(server.serverPort())));

    run(client.sendAsync(QByteArray("h\xC3\xA9llo"), WebSocketMessageType::Text, true));
    run(client.sendAsync(QByteArray("ab"), WebSocketMessageType::Binary, false));
    run(client.sendAsync(QByteArray("cd"), WebSocketMessageType::Binary, true));
    ASSERT_TRUE(pumpUntil([&] { return server.frames.size() == 3; }));
    EXPECT_EQ(server.frames[0].opcode, 0x1);
    EXPECT_EQ(server.frames[0].payload, QByteArray("h\xC3\xA9llo"));
    EXPECT_TRUE(server.frames[0].fin);
    EXPECT_EQ(server.frames[1].opcode, 0x2);
    EXPECT_FALSE(server.frames[1].fin);
    EXPECT_EQ(server.frames[2].opcode, 0x0);
    EXPECT_TRUE(server.frames[2].fin);
    for (const auto &frame : server.frames)
        EXPECT_TRUE(frame.masked);
}

TEST_F(WebSocketClientTest, ReceivesRawPayloadOfFragmentsAndAnswersPings)
{
    connectClient();
    // A character split between the two fragments comes out as raw bytes.
    server.sendFrame(0x1, QByteArray("a\xE2\x82"), false);
    server.sendFrame(0x9, "are you there");
    server.sendFrame(0x0, QByteArray("\xAC"), true);
    server.sendBinary(QByteArray(70000, 'z'));

    auto first = receive();
    EXPECT_EQ(first.messageType, WebSocketMessageType::Text);
    EXPECT_EQ(first.data, QByteArray("a\xE2\x82"));
    EXPECT_FALSE(first.endOfMessage);
    auto second = receive();
    EXPECT_EQ(second.messageType, WebSocketMessageType::Text);
    EXPECT_EQ(second.data, QByteArray("\xAC"));
    EXPECT_TRUE(second.endOfMessage);

    qsizetype total = 0;
    for (;;) {
        auto piece = receive(16384);
        EXPECT_EQ(piece.messageType, WebSocketMessageType::Binary);
        EXPECT_LE(piece.data.size(), 16384);
        total += piece.data.size();
        if (piece.endOfMessage)
            break;
    }
    EXPECT_EQ(total, 70000);

    ASSERT_TRUE(pumpUntil([&] { return !server.framesOf(0xA).isEmpty(); }));
    EXPECT_EQ(server.framesOf(0xA).first().payload, "are you there");
}

TEST_F(WebSocketClientTest, ServerCloseThenClientAnswer)
{
    connectClient();
    server.sendClose(1000, "bye");
    auto result = receive();
    EXPECT_EQ(result.messageType, WebSocketMessageType::Close);
    EXPECT_EQ(result.closeStatus, 1000);
    EXPECT_EQ(result.closeStatusDescription, "bye");
    EXPECT_EQ(client.state(), WebSocketState::CloseReceived);

    run(client.closeOutputAsync(1000, QStringLiteral("Closed")));
    EXPECT_EQ(client.state(), WebSocketState::Closed);
    ASSERT_TRUE(pumpUntil([&] { return !server.framesOf(0x8).isEmpty(); }));
    EXPECT_EQ(server.framesOf(0x8).first().payload, QByteArray("\x03\xE8") + "Closed");
    EXPECT_THROW(run(client.sendAsync("x", WebSocketMessageType::Text, true)), WebSocketException);
}

TEST_F(WebSocketClientTest, ClientCloseIsAnsweredOnTheReceiveSide)
{
    connectClient();
    run(client.closeOutputAsync(1000, QStringLiteral("Closed")));
    EXPECT_EQ(client.state(), WebSocketState::CloseSent);
    auto result = receive();
    EXPECT_EQ(result.messageType, WebSocketMessageType::Close);
    EXPECT_EQ(result.closeStatus, 1000);
    EXPECT_EQ(client.state(), WebSocketState::Closed);
}

TEST_F(WebSocketClientTest, CloseWithoutStatusHasNone)
{
    connectClient();
    server.sendFrame(0x8, {});
    auto result = receive();
    EXPECT_EQ(result.messageType, WebSocketMessageType::Close);
    EXPECT_FALSE(result.closeStatus.has_value());
}

TEST_F(WebSocketClientTest, DroppedConnectionIsClosedPrematurely)
{
    connectClient();
    server.sendText("last words");
    server.drop();
    EXPECT_EQ(receive().data, "last words");
    try {
        receive();
        FAIL() << "receive did not fail";
    } catch (const WebSocketException &e) {
        EXPECT_EQ(e.errorCode(), WebSocketError::ConnectionClosedPrematurely);
    }
}

TEST_F(WebSocketClientTest, ProtocolErrorsFailTheConnectionWithCloseProtocolError)
{
    struct Case {
        const char *name;
        std::function<void(FakeWebSocketServer &)> send;
    };
    const Case cases[] = {
        {"masked frame", [](auto &s) { s.sendFrame(0x1, "x", true, true); }},
        {"reserved bits", [](auto &s) { s.sendRaw(QByteArray("\xC1\x01x", 3)); }},
        {"unknown opcode", [](auto &s) { s.sendFrame(0x3, "x"); }},
        {"continuation without start", [](auto &s) { s.sendFrame(0x0, "x"); }},
        {"new message inside a message",
            [](auto &s) {
                s.sendFrame(0x1, "a", false);
                s.sendFrame(0x1, "b");
            }},
        {"split control frame", [](auto &s) { s.sendFrame(0x9, "p", false); }},
        {"close with one byte", [](auto &s) { s.sendFrame(0x8, "x"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketClient client;
        run(client.connectAsync(server.url(QStringLiteral("/"))));
        ASSERT_TRUE(pumpUntil([&] { return server.handshakeDone; }));
        c.send(server);
        try {
            for (;;)
                run(client.receiveAsync(100));
        } catch (const WebSocketException &e) {
            EXPECT_EQ(e.errorCode(), WebSocketError::Faulted);
            EXPECT_TRUE(e.message().startsWith(QLatin1String("The server "))) << e.message().toStdString();
        }
        EXPECT_EQ(client.state(), WebSocketState::Aborted);
        ASSERT_TRUE(pumpUntil([&] { return !server.framesOf(0x8).isEmpty(); }));
        EXPECT_EQ(server.framesOf(0x8).first().payload, QByteArray("\x03\xEA"));
    }
}

TEST_F(WebSocketClientTest, RefusedHandshakes)
{
    {
        server.wrongAccept = true;
        WebSocketClient client;
        EXPECT_EQ(connectError(client, server.url(QStringLiteral("/"))), WebSocketError::HeaderError);
        EXPECT_EQ(client.state(), WebSocketState::Closed);
    }
    {
        server.wrongAccept = false;
        server.handshakeStatus = 404;
        WebSocketClient client;
        EXPECT_EQ(connectError(client, server.url(QStringLiteral("/"))), WebSocketError::NotAWebSocket);
    }
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        WebSocketClient client;
        EXPECT_EQ(connectError(client, QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port))), WebSocketError::Faulted);
    }
}

TEST_F(WebSocketClientTest, PlainWebSocketOnlyForLoopbackHosts)
{
    for (const char *address : {"ws://example.com/x", "http://127.0.0.1/x", "ws://10.1.2.3/x"}) {
        WebSocketClient client;
        EXPECT_EQ(connectError(client, QUrl(QString::fromLatin1(address))), WebSocketError::Faulted) << address;
    }
    EXPECT_EQ(server.connections, 0);
    WebSocketClient local;
    run(local.connectAsync(server.url(QStringLiteral("/"), QStringLiteral("localhost"))));
    EXPECT_EQ(local.state(), WebSocketState::Open);
}

TEST_F(WebSocketClientTest, KeepAliveSendsPings)
{
    WebSocketClient client({std::chrono::milliseconds(10), {}});
    run(client.connectAsync(server.url(QStringLiteral("/"))));
    ASSERT_TRUE(pumpUntil([&] { return server.framesOf(0x9).size() >= 2; }));
}

TEST_F(WebSocketClientTest, CancelledReceiveAbortsTheConnection)
{
    connectClient();
    std::stop_source stop;
    auto receiving = client.receiveAsync(10, stop.get_token());
    stop.request_stop();
    EXPECT_THROW(run(std::move(receiving)), OperationCanceled);
    EXPECT_EQ(client.state(), WebSocketState::Aborted);
    ASSERT_TRUE(pumpUntil([&] { return server.clientGone; }));
}

} // namespace

namespace {

TEST(WebSocketClientTlsTest, VerifiesTheServerAgainstTheGivenAuthority)
{
    const auto &ca = Tarnwick::Test::TestCa::shared();
    FakeWebSocketServer server;
    server.useTls(ca.serverCertificate(), ca.serverKey());
    ASSERT_TRUE(server.start());

    WebSocketClient trusting({std::chrono::milliseconds(0), {ca.caCertificate()}});
    run(trusting.connectAsync(server.url(QStringLiteral("/t"))));
    ASSERT_EQ(trusting.state(), WebSocketState::Open);
    run(trusting.sendAsync("secret", WebSocketMessageType::Text, true));
    ASSERT_TRUE(pumpUntil([&] { return server.frames.size() == 1; }));
    EXPECT_EQ(server.frames[0].payload, "secret");
    server.sendBinary("back");
    EXPECT_EQ(run(trusting.receiveAsync(100)).data, "back");

    WebSocketClient untrusting;
    EXPECT_EQ(connectError(untrusting, server.url(QStringLiteral("/t"))), WebSocketError::Faulted);
    EXPECT_FALSE(server.handshakeDone);
}

} // namespace
