#include "support/FakeCredential.h"
#include <core/Error.h>
#include <core/identity/ProfilePhotoService.h>

#include <support/EndlessBody.h>
#include <support/EventLoop.h>
#include <support/FakeHttpServer.h>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Core;
using Tarnwick::Test::FakeHttpServer;
using Tarnwick::Test::FakeResponse;
using Tarnwick::Test::TestCa;

namespace {

class ProfilePhotoServiceTest : public ::testing::Test {
protected:
    std::optional<QByteArray> fetch(std::stop_token stop = {})
    {
        return Tarnwick::Test::run(service.getMyPhotoAsync(credential, QStringLiteral("tenant-1"), stop));
    }
    QStringList paths() const
    {
        QStringList result;
        for (const auto &request : server.requests())
            result << request.path();
        return result;
    }

    FakeHttpServer server;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(
        std::chrono::seconds(20), QList<QSslCertificate> {TestCa::shared().caCertificate()});
    ProfilePhotoService service {client, server.url(QStringLiteral("/"))};
    std::shared_ptr<Tarnwick::Test::FakeCredential> credential = std::make_shared<Tarnwick::Test::FakeCredential>();
};

const QString smallPhoto = QStringLiteral("/v1.0/me/photos/48x48/$value");
const QString defaultPhoto = QStringLiteral("/v1.0/me/photo/$value");

} // namespace

TEST_F(ProfilePhotoServiceTest, FallsBackToTheDefaultPhoto)
{
    server.enqueue(FakeResponse(404));
    server.enqueue(FakeResponse(200, "jpeg bytes"));
    EXPECT_EQ(fetch(), QByteArray("jpeg bytes"));
    EXPECT_EQ(paths(), QStringList({smallPhoto, defaultPhoto}));
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(server.requests().at(1).header("Authorization"), QByteArray("Bearer tok"));
    ASSERT_EQ(credential->contexts.size(), 1u);
    EXPECT_EQ(credential->contexts.front().scopes,
        QStringList({server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash) + "/.default"}));
    EXPECT_EQ(credential->contexts.front().tenantId, QStringLiteral("tenant-1"));
}

TEST_F(ProfilePhotoServiceTest, GivesNoPhotoForFailuresAndEmptyAnswers)
{
    struct Case {
        QList<FakeResponse> answers;
        QStringList expectedPaths;
    };
    const QList<Case> cases = {
        {{FakeResponse(401)}, {smallPhoto}},
        {{FakeResponse(500)}, {smallPhoto}},
        {{FakeResponse(200)}, {smallPhoto}},
        {{FakeResponse(404), FakeResponse(404)}, {smallPhoto, defaultPhoto}},
    };
    for (const Case &c : cases) {
        FakeHttpServer fresh;
        ProfilePhotoService freshService(client, fresh.url(QStringLiteral("/")));
        for (const auto &answer : c.answers)
            fresh.enqueue(answer);
        EXPECT_EQ(Tarnwick::Test::run(freshService.getMyPhotoAsync(credential, std::nullopt, {})), std::nullopt);
        QStringList got;
        for (const auto &request : fresh.requests())
            got << request.path();
        EXPECT_EQ(got, c.expectedPaths);
    }
}

TEST_F(ProfilePhotoServiceTest, CapsTheSizeAtFourMebibytes)
{
    const QByteArray exact(ProfilePhotoService::maxPhotoBytes, 'x');
    server.enqueue(FakeResponse(200, exact));
    EXPECT_EQ(fetch(), exact);
    server.enqueue(FakeResponse(200, exact + "y"));
    EXPECT_EQ(fetch(), std::nullopt);
}

TEST_F(ProfilePhotoServiceTest, DeclaredOversizeIsRefusedAndUndeclaredOversizeStopsAtTheCap)
{
    server.setHandler([](const std::shared_ptr<Tarnwick::Test::FakeExchange> &exchange) {
        if (exchange->request().path() == smallPhoto) {
            // Declares more than the cap and sends nothing: nothing must be waited for.
            exchange->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n");
        }
    });
    EXPECT_EQ(fetch(), std::nullopt);

    server.setHandler([](const std::shared_ptr<Tarnwick::Test::FakeExchange> &exchange) {
        exchange->beginChunked(200);
        exchange->sendChunk(QByteArray(ProfilePhotoService::maxPhotoBytes, 'x'));
        exchange->sendChunk("y"); // one byte over, and the body never ends
    });
    EXPECT_EQ(fetch(), std::nullopt);
}

TEST_F(ProfilePhotoServiceTest, TheCallersCancellationReachesIt)
{
    std::stop_source stop;
    bool cancelled = false;
    auto running = [](ProfilePhotoService *s, std::shared_ptr<TokenCredential> c, std::stop_token t,
                       bool *flag) -> QCoro::Task<void> {
        try {
            co_await s->getMyPhotoAsync(c, std::nullopt, t);
        } catch (const OperationCanceled &) {
            *flag = true;
        }
    }(&service, credential, stop.get_token(), &cancelled);
    ASSERT_TRUE(Tarnwick::Test::pumpUntil([&] { return server.pendingCount() == 1; }));
    stop.request_stop();
    EXPECT_TRUE(Tarnwick::Test::pumpUntil([&] { return cancelled; }));
}

TEST_F(ProfilePhotoServiceTest, TheClientsTimeOutGivesNoPhoto)
{
    auto quick = std::make_shared<HttpClient>(
        std::chrono::milliseconds(200), QList<QSslCertificate> {TestCa::shared().caCertificate()});
    ProfilePhotoService impatient(quick, server.url(QStringLiteral("/")));
    // The server never answers.
    EXPECT_EQ(Tarnwick::Test::run(impatient.getMyPhotoAsync(credential, std::nullopt, {})), std::nullopt);
}

TEST_F(ProfilePhotoServiceTest, ABodyThatTricklesPastTheTimeOutGivesNoPhoto)
{
    Tarnwick::Test::EndlessBody trickle(Tarnwick::Test::EndlessBody::Pace::Trickle);
    ProfilePhotoService impatient(
        std::make_shared<HttpClient>(std::chrono::milliseconds(300)), trickle.url(QStringLiteral("/")));
    std::optional<QByteArray> photo = QByteArray("not asked");
    auto fetch
        = [&]() -> QCoro::Task<void> { photo = co_await impatient.getMyPhotoAsync(credential, std::nullopt, {}); };
    const auto outcome = Tarnwick::Test::runAgainst(trickle, fetch());
    ASSERT_TRUE(outcome.endedFirst) << "still reading after " << outcome.sent << " bytes";
    EXPECT_EQ(photo, std::nullopt);
}
