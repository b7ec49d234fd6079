#include "core/config/Configuration.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/updates/UpdateClient.h"
#include "support/EndlessBody.h"
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Core::Updates;
using namespace Tarnwick::Test;
using Tarnwick::Core::Diagnostics::DiagnosticLog;

namespace {

const QString networkText = QStringLiteral(
    "tarnwick.dev could not be reached. Check the connection, or see https://tarnwick.dev/download/ in a browser.");
const QString answerText = QStringLiteral(
    "tarnwick.dev gave an answer Tarnwick could not read. See https://tarnwick.dev/download/ in a browser.");

class UpdateClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagnosticLog::turnOff();
        logFile = DiagnosticLog::turnOn(logDir.path()).value_or(QString());
        ASSERT_FALSE(logFile.isEmpty());
        logStart = QFile(logFile).size();
    }
    void TearDown() override { DiagnosticLog::turnOff(); }

    // The "Update" entries written since the test began, without their time stamps.
    QStringList updateLines() const
    {
        QFile file(logFile);
        file.open(QIODevice::ReadOnly);
        file.seek(logStart);
        QStringList found;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (const qsizetype at = line.indexOf(QStringLiteral("[Update] ")); at >= 0)
                found << line.mid(at + 9);
        }
        return found;
    }

    UpdateCheckResult check(const QString &running, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        auto client = std::make_shared<HttpClient>(timeout, QList<QSslCertificate> {TestCa::shared().caCertificate()});
        UpdateClient updates(client, server.url(QStringLiteral("/version.json")).toString(), running);
        return run(updates.checkAsync());
    }

    QTemporaryDir logDir;
    QString logFile;
    qint64 logStart = 0;
    FakeHttpServer server; // https, with the test CA
};

} // namespace

TEST_F(UpdateClientTest, ManifestAnswersGiveTheirResults)
{
    struct Case {
        const char *name;
        QString running;
        FakeResponse answer;
        UpdateCheckResult expected;
    };
    const QByteArray newer = R"({"version":"1.4.0","date":"2026-03-01","downloads":"x","notes":null,"other":7})";
    const QList<Case> cases = {
        {"newer", QStringLiteral("1.3.9"), {200, newer},
            {true, QStringLiteral("1.3.9"), QStringLiteral("1.4.0"), QDate(2026, 3, 1), QStringLiteral("x"), true,
                std::nullopt}},
        {"same", QStringLiteral("1.4.0"), {200, newer},
            {true, QStringLiteral("1.4.0"), QStringLiteral("1.4.0"), QDate(2026, 3, 1), QStringLiteral("x"), false,
                std::nullopt}},
        {"running unknown", QStringLiteral("unknown"), {200, newer},
            {true, QStringLiteral("unknown"), QStringLiteral("1.4.0"), QDate(2026, 3, 1), QStringLiteral("x"), false,
                std::nullopt}},
        {"two parts are older than three", QStringLiteral("1.2"), {200, R"({"version":"1.2.0"})"},
            {true, QStringLiteral("1.2"), QStringLiteral("1.2.0"), std::nullopt, std::nullopt, true, std::nullopt}},
        {"a date of another shape is left out", QStringLiteral("1.0"),
            {200, R"({"version":"1.0","date":"01/03/2026"})"},
            {true, QStringLiteral("1.0"), QStringLiteral("1.0"), std::nullopt, std::nullopt, false, std::nullopt}},
        {"pre-release version", QStringLiteral("1.0"), {200, R"({"version":"1.4.0-beta"})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"five parts", QStringLiteral("1.0"), {200, R"({"version":"1.2.3.4.5"})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"a line feed after the version", QStringLiteral("1.0"), {200, R"({"version":"1.2\n"})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"a line feed after the date", QStringLiteral("1.0"), {200, R"({"version":"1.0","date":"2026-03-01\n"})"},
            {true, QStringLiteral("1.0"), QStringLiteral("1.0"), std::nullopt, std::nullopt, false, std::nullopt}},
        {"no version", QStringLiteral("1.0"), {200, R"({"Version":"2.0"})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"a number where a string belongs", QStringLiteral("1.0"), {200, R"({"version":"2.0","notes":3})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"not JSON", QStringLiteral("1.0"), {200, "<html>"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
        {"not found", QStringLiteral("1.0"), {404, R"({"version":"2.0"})"},
            {false, QStringLiteral("1.0"), std::nullopt, std::nullopt, std::nullopt, false, answerText}},
    };
    for (const Case &c : cases) {
        server.enqueue(c.answer);
        const UpdateCheckResult result = check(c.running);
        EXPECT_EQ(result, c.expected) << c.name << ": " << result.toString().toStdString();
    }
    const RecordedRequest &first = server.requests().first();
    EXPECT_EQ(first.method, QByteArray("GET"));
    EXPECT_EQ(first.target, QByteArray("/version.json"));
    EXPECT_EQ(first.header("Accept"), QByteArray("application/json"));
    EXPECT_TRUE(updateLines().contains(QStringLiteral("GET version.json 404")));
    EXPECT_TRUE(updateLines().contains(QStringLiteral("GET version.json 200")));
}

TEST_F(UpdateClientTest, AnUnreachableHostGivesTheNetworkText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    UpdateClient updates(nullptr, QStringLiteral("http://127.0.0.1:%1/version.json").arg(port), QStringLiteral("1.0"));
    const UpdateCheckResult result = run(updates.checkAsync());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.problem, networkText);
    EXPECT_EQ(result.running, QStringLiteral("1.0"));
    EXPECT_EQ(updateLines(), QStringList {QStringLiteral("GET version.json failed: HttpRequestException")});
}

TEST_F(UpdateClientTest, RunningOutOfTimeGivesTheNetworkText)
{
    // The server never answers; the client's own (short) time-out ends the wait.
    const UpdateCheckResult result = check(QStringLiteral("1.0"), std::chrono::milliseconds(200));
    EXPECT_EQ(result.problem, networkText);
    EXPECT_EQ(updateLines(), QStringList {QStringLiteral("GET version.json failed: TaskCanceledException")});
}

TEST_F(UpdateClientTest, AManifestThatNeverEndsIsAnAnswerThatCannotBeRead)
{
    EndlessBody endless;
    auto client = std::make_shared<HttpClient>(std::chrono::seconds(30));
    UpdateClient updates(client, endless.url(QStringLiteral("/version.json")).toString(), QStringLiteral("1.0"));
    std::optional<UpdateCheckResult> result;
    auto check = [&]() -> QCoro::Task<void> { result = co_await updates.checkAsync(); };
    // What the server sent bounds what was read: the cap, and what the sockets hold on the way.
    const Bounded outcome = runAgainst(endless, check(), UpdateClient::MaxAnswerBytes + 16 * 1024 * 1024);
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    ASSERT_TRUE(result);
    EXPECT_EQ(result->problem, answerText);
    EXPECT_EQ(updateLines(), QStringList {QStringLiteral("GET version.json 200")});
}

TEST_F(UpdateClientTest, ARedirectToAnAddressTheClientRefusesIsANetworkProblem)
{
    FakeHttpServer plain(FakeHttpServer::Scheme::Http);
    for (const QByteArray &to : {QByteArray("http://example.com/version.json"), QByteArray("http:///version.json")}) {
        plain.enqueue({302, {}, {{"Location", to}}});
        UpdateClient updates(nullptr, plain.url(QStringLiteral("/version.json")).toString(), QStringLiteral("1.0"));
        const UpdateCheckResult result = run(updates.checkAsync());
        EXPECT_EQ(result.problem, networkText) << to.constData();
    }
    EXPECT_EQ(updateLines(),
        QStringList({QStringLiteral("GET version.json failed: HttpAddressRefused"),
            QStringLiteral("GET version.json failed: HttpAddressRefused")}));
}

TEST_F(UpdateClientTest, TheCallersCancellationReachesTheCaller)
{
    auto client = std::make_shared<HttpClient>(
        std::chrono::seconds(30), QList<QSslCertificate> {TestCa::shared().caCertificate()});
    UpdateClient updates(client, server.url(QStringLiteral("/version.json")).toString(), QStringLiteral("1.0"));
    std::stop_source stop;
    auto task = updates.checkAsync(stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return server.pendingCount() == 1; }));
    stop.request_stop();
    EXPECT_THROW(run(std::move(task)), OperationCanceled);
    EXPECT_TRUE(updateLines().isEmpty());
}

TEST_F(UpdateClientTest, OnlyHttpsOrLoopbackHttpAddressesAreAccepted)
{
    const QString refusal = QStringLiteral(
        "TARNWICK_UPDATE_URL must be an https:// address, such as https://tarnwick.dev/version.json.");
    for (const char *good : {"  https://example.com/v.json ", "http://127.0.0.1:9/version.json",
             "http://localhost/version.json", "http://[::1]:8/v"})
        EXPECT_NO_THROW(UpdateClient::addressOf(QString::fromLatin1(good))) << good;
    for (const char *bad : {"http://example.com/version.json", "http://10.0.0.1/version.json", "/version.json",
             "version.json", "ftp://127.0.0.1/v", ""}) {
        try {
            UpdateClient::addressOf(QString::fromLatin1(bad));
            ADD_FAILURE() << bad << " was accepted";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), refusal) << bad;
        }
    }
    EXPECT_EQ(UpdateClient::addressOf(QStringLiteral(" https://example.com/v.json\n")),
        QUrl(QStringLiteral("https://example.com/v.json")));
}

TEST_F(UpdateClientTest, TheEnvironmentAddressIsUsedAndARefusedOneSendsNothing)
{
    FakeHttpServer plain(FakeHttpServer::Scheme::Http);
    plain.enqueue({200, R"({"version":"9.0"})"});
    qputenv("TARNWICK_UPDATE_URL", plain.url(QStringLiteral("/version.json")).toEncoded());
    UpdateClient fromEnvironment(nullptr, std::nullopt, QStringLiteral("1.0"));
    EXPECT_TRUE(run(fromEnvironment.checkAsync()).isNewer);
    EXPECT_EQ(plain.requests().size(), 1);

    qputenv("TARNWICK_UPDATE_URL", plain.url(QStringLiteral("/version.json"), QStringLiteral("example.com")).toEncoded());
    EXPECT_THROW(UpdateClient(nullptr, std::nullopt, QStringLiteral("1.0")), ArgumentError);
    qunsetenv("TARNWICK_UPDATE_URL");
    EXPECT_EQ(plain.requests().size(), 1);
    EXPECT_EQ(UpdateClient().address(), QUrl(QString::fromLatin1(Configuration::ReleaseManifest)));
}

TEST(UpdateVersionTest, TheRunningVersionIsTheBuildsWithoutMetadata)
{
    const QString running = UpdateClient::runningVersion();
    EXPECT_FALSE(running.contains(QLatin1Char('+')));
    EXPECT_TRUE(UpdateClient::parseVersion(running).has_value()) << running.toStdString();
    EXPECT_EQ(UpdateClient().running(), running);
}

TEST(UpdateVersionTest, ResultsPrintEveryMember)
{
    UpdateCheckResult failed;
    failed.running = QStringLiteral("1.0");
    failed.problem = QStringLiteral("No.");
    EXPECT_EQ(failed.toString(),
        QStringLiteral("UpdateCheckResult { Ok = False, Running = 1.0, Latest = , Date = , Downloads = , "
                       "IsNewer = False, Problem = No. }"));
}
