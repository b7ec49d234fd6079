#include "core/async/Completion.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/net/HttpClient.h"
#include "shell/cloud/CloudShellConnection.h"
#include "shell/cloud/CloudShellException.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/ScreenTestSupport.h"
#include "shell/terminal/TerminalScreen.h"
#include "support/EventLoop.h"
#include "support/FakeCredential.h"
#include "support/FakeHttpServer.h"
#include "support/FakeWebSocketServer.h"

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick::Shell;
using namespace std::chrono_literals;
using Tarnwick::Core::AccessToken;
using Tarnwick::Core::HttpClient;
using Tarnwick::Core::TokenCredential;
using Tarnwick::Core::TokenRequestContext;
using Tarnwick::Core::WebSocketException;
using Tarnwick::Core::Diagnostics::DiagnosticLog;
using Tarnwick::Test::FakeExchange;
using Tarnwick::Test::FakeHttpServer;
using Tarnwick::Test::FakeResponse;
using Tarnwick::Test::FakeWebSocketServer;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;
using Tarnwick::Test::TestCa;

namespace {

using Tarnwick::Shell::Terminal::Test::screenText;

// A fake Resource Manager and console over TLS, a fake terminal socket over TLS, and a tab
// whose opener runs the whole Cloud Shell opening against them.
class CloudShellSessionTest : public ::testing::Test {
protected:
    CloudShellSessionTest()
    {
        EXPECT_TRUE(logFolder.isValid());
        log = DiagnosticLog::turnOn(logFolder.path());
        const auto &ca = TestCa::shared();
        socketServer.useTls(ca.serverCertificate(), ca.serverKey());
        EXPECT_TRUE(socketServer.start());

        http.setHandler([this](const std::shared_ptr<FakeExchange> &exchange) {
            const auto &r = exchange->request();
            const QString path = r.path();
            if (path.endsWith(QLatin1String("/cloudconsole"))) {
                exchange->respond(FakeResponse(settingsStatus,
                    R"({"properties":{"preferredShellType":"bash","preferredLocation":"west\u001b[2Jeurope"}})"));
            } else if (path.endsWith(QLatin1String("/consoles/default"))) {
                exchange->respond(FakeResponse(200,
                    R"({"properties":{"provisioningState":"Succeeded","uri":")"
                        + http.url(QStringLiteral("/consoles/c1")).toEncoded() + R"("}})"));
            } else if (path == QLatin1String("/consoles/c1/terminals")) {
                exchange->respond(FakeResponse(201, R"({"id":"t1"})"));
            } else if (path == QLatin1String("/consoles/c1/terminals/t1/size")) {
                resizes << r.query().queryItemValue(QStringLiteral("cols")) + 'x'
                        + r.query().queryItemValue(QStringLiteral("rows"));
                exchange->respond(FakeResponse(200));
            } else {
                exchange->respond(FakeResponse(404));
            }
        });

        client = std::make_shared<CloudShellClient>(
            std::make_shared<Tarnwick::Test::FakeCredential>(),
            std::make_shared<HttpClient>(HttpClient::defaultTimeout, QList<QSslCertificate> {ca.caCertificate()}),
            std::nullopt, [](std::chrono::milliseconds, std::stop_token) -> QCoro::Task<void> { co_return; },
            CloudShellEndpoints {http.url(QStringLiteral("/")).toString(),
                QStringLiteral("https://management.core.windows.net/"),
                QStringLiteral("https://ux.console.azure.com")});

        // The terminal address keeps the console's host and path; the socket server has its own port.
        connect = [this](QUrl address, OutputWriter writer, std::stop_token stop) {
            socketAddresses << address;
            ShellSessionOptions options;
            options.extraCaCertificates = {TestCa::shared().caCertificate()};
            options.delay = closeDelay;
            return ShellSession::connectAsync(socketServer.url(address.path()), std::move(writer), stop, options);
        };
        tab = std::make_unique<ShellTab>(
            QStringLiteral("Cloud Shell"),
            [this](int columns, int rows, OutputWriter output, StatusWriter status,
                std::stop_token stop) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
                auto connection = co_await CloudShellConnection::openAsync(
                    client, std::nullopt, columns, rows, output, status, stop, connect);
                opened = connection;
                co_return connection;
            },
            80, 24);
    }

    ~CloudShellSessionTest() override
    {
        if (tab)
            run(tab->disposeAsync());
        DiagnosticLog::turnOff();
    }

    void openTab()
    {
        run(tab->openAsync());
        ASSERT_EQ(tab->state(), ShellTab::Open) << screenText(*tab->screen()).toStdString();
        ASSERT_TRUE(tab->shell().has_value());
        EXPECT_EQ(tab->shell(), opened->terminal().shell);
        ASSERT_TRUE(pumpUntil([&] { return socketServer.handshakeDone; }));
    }

    bool screenShows(const QString &part)
    {
        return pumpUntil([&] { return screenText(*tab->screen()).contains(part); });
    }

    QString logText() const
    {
        QFile file(log.value_or(QString()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool logShows(const QString &part)
    {
        return pumpUntil([&] { return logText().contains(part); });
    }

    QTemporaryDir logFolder;
    std::optional<QString> log;
    FakeHttpServer http;
    FakeWebSocketServer socketServer;
    int settingsStatus = 200;
    QStringList resizes;
    QList<QUrl> socketAddresses;
    Tarnwick::Core::DelayFunction closeDelay;
    std::shared_ptr<CloudShellClient> client;
    CloudShellConnection::ConnectFunction connect;
    std::shared_ptr<CloudShellConnection> opened;
    std::unique_ptr<ShellTab> tab;
};

TEST_F(CloudShellSessionTest, OpensShowsProgressAndCarriesKeysOutputAndSizes)
{
    auto opening = tab->openAsync();
    tab->input(QStringLiteral("ls"));
    tab->input(QStringLiteral(" -l\r"));
    run(std::move(opening));
    ASSERT_EQ(tab->state(), ShellTab::Open) << screenText(*tab->screen()).toStdString();

    const QString text = screenText(*tab->screen());
    const QStringList progress {QStringLiteral("Reading your Cloud Shell settings..."),
        QStringLiteral("Starting Cloud Shell in west[2Jeurope..."), QStringLiteral("Opening Bash..."),
        QStringLiteral("Connecting to the terminal...")};
    qsizetype at = 0;
    for (const auto &line : progress) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString() << " in " << text.toStdString();
        at = std::max(found, at);
    }
    ASSERT_EQ(socketAddresses.size(), 1);
    EXPECT_EQ(socketAddresses[0].toString(QUrl::FullyEncoded),
        QStringLiteral("wss://127.0.0.1:%1/consoles/c1/terminals/t1").arg(http.port()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->terminal().shell, ShellKind::Bash);

    // Keys typed while opening leave in one frame.
    ASSERT_TRUE(pumpUntil([&] { return !socketServer.framesOf(0x1).isEmpty(); }));
    EXPECT_EQ(socketServer.framesOf(0x1).size(), 1);
    EXPECT_EQ(socketServer.framesOf(0x1).first().payload, "ls -l\r");

    // A character split between frames, and a binary frame, arrive whole.
    socketServer.sendText(QByteArray("price \xE2\x82"));
    socketServer.sendBinary(QByteArray("\xAC due"));
    EXPECT_TRUE(screenShows(QStringLiteral("price \u20AC due"))) << screenText(*tab->screen()).toStdString();

    // A burst of resizes while one is on its way: one more call, with the last size.
    tab->resize(100, 30);
    tab->resize(101, 31);
    tab->resize(102, 32);
    ASSERT_TRUE(pumpUntil([&] { return resizes.size() == 2; }));
    EXPECT_EQ(resizes, QStringList({"100x30", "102x32"}));
    EXPECT_TRUE(logShows(QStringLiteral("Connected to 127.0.0.1/consoles/c1/terminals/t1")));
}

TEST_F(CloudShellSessionTest, ServerCloseEndsTheTabNormallyAndIsAnswered)
{
    openTab();
    socketServer.answerClose = false;
    socketServer.sendClose(1000, "bye");
    ASSERT_TRUE(pumpUntil([&] { return tab->state() == ShellTab::Ended; }));
    EXPECT_FALSE(tab->error());
    EXPECT_TRUE(screenShows(QStringLiteral("The shell closed. Press any key to close this tab.")));
    ASSERT_TRUE(pumpUntil([&] { return !socketServer.framesOf(0x8).isEmpty(); }));
    EXPECT_EQ(socketServer.framesOf(0x8).first().payload, QByteArray("\x03\xE8") + "Closed");
    EXPECT_TRUE(logShows(QStringLiteral("The terminal closed: NormalClosure")));
    // Sends after the close do nothing and do not fail.
    run(opened->sendAsync(QStringLiteral("late"), {}));
    run(opened->sendAsync(QString(), {}));
    EXPECT_TRUE(socketServer.framesOf(0x1).isEmpty());
}

TEST_F(CloudShellSessionTest, DroppedConnectionEndsTheTabNormally)
{
    openTab();
    socketServer.drop();
    ASSERT_TRUE(pumpUntil([&] { return tab->state() == ShellTab::Ended; }));
    EXPECT_FALSE(tab->error());
    EXPECT_TRUE(logShows(QStringLiteral("The terminal closed without saying goodbye")));
}

TEST_F(CloudShellSessionTest, ProtocolErrorEndsTheTabWithTheReason)
{
    openTab();
    socketServer.sendFrame(0x1, "x", true, true);
    ASSERT_TRUE(pumpUntil([&] { return tab->state() == ShellTab::Ended; }));
    ASSERT_TRUE(tab->error());
    EXPECT_TRUE(
        screenShows(QStringLiteral("The connection to the shell was lost: The server sent a masked WebSocket frame.")));
}

TEST_F(CloudShellSessionTest, DisposingClosesPolitelyThenAbortsWhenTheServerIsSilent)
{
    std::vector<std::chrono::milliseconds> waits;
    closeDelay = [&](std::chrono::milliseconds wait, std::stop_token) -> QCoro::Task<void> {
        waits.push_back(wait);
        // The time limit runs out once the close has reached the server.
        while (socketServer.framesOf(0x8).isEmpty())
            co_await Tarnwick::Core::delay(1ms);
    };
    openTab();
    socketServer.answerClose = false;
    run(tab->disposeAsync());
    tab.reset();
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds> {2s});
    ASSERT_EQ(socketServer.framesOf(0x8).size(), 1);
    EXPECT_EQ(socketServer.framesOf(0x8).first().payload, QByteArray("\x03\xE8") + "Closed");
    EXPECT_TRUE(pumpUntil([&] { return socketServer.clientGone; }));
    EXPECT_TRUE(logShows(QStringLiteral("Close the terminal failed: ")));
    EXPECT_TRUE(logShows(QStringLiteral("The terminal stopped while closing: ")));
}

TEST_F(CloudShellSessionTest, DisposingAfterTheServerAnswersNeedsNoTimeLimit)
{
    bool limitRan = false;
    closeDelay = [&](std::chrono::milliseconds, std::stop_token stop) -> QCoro::Task<void> {
        co_await Tarnwick::Core::delay(1h, stop);
        limitRan = true;
    };
    openTab();
    run(tab->disposeAsync());
    tab.reset();
    EXPECT_FALSE(limitRan);
    EXPECT_TRUE(pumpUntil([&] { return socketServer.clientGone; }));
    EXPECT_FALSE(logText().contains(QLatin1String("Close the terminal failed")));
}

TEST_F(CloudShellSessionTest, RefusedAccountShowsTheRefusalInTheTab)
{
    settingsStatus = 403;
    run(tab->openAsync());
    EXPECT_EQ(tab->state(), ShellTab::Ended);
    EXPECT_TRUE(screenShows(QStringLiteral("Azure would not let this account read your Cloud Shell settings: Azure "
                                           "answered 403 Forbidden.")));
    EXPECT_TRUE(socketAddresses.isEmpty());
}

TEST(ShellSessionConnect, RefusedConnectionGivesNoSession)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    try {
        run(ShellSession::connectAsync(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/t").arg(port)), [](const QString &) {}, {}));
        FAIL() << "connect did not fail";
    } catch (const CloudShellException &e) {
        EXPECT_EQ(e.message(), "Could not connect to the Cloud Shell terminal. Check your network, then try again.");
        EXPECT_THROW(std::rethrow_exception(e.inner()), WebSocketException);
    }
}

} // namespace
