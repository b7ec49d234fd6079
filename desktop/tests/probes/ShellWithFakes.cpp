// The program over fakes of its cloud services on 127.0.0.1: signed in as a test account whose
// Graph photo and long list of subscriptions come from fake servers. The UI check runs it to see
// the signed-in window; it prints one line when each fake has answered.
#include "Tarnwick.Shell.Desktop/App.h"

#include <core/identity/ISignInService.h>
#include <core/identity/ProfilePhotoService.h>
#include <core/net/AzureRestClient.h>
#include <core/net/HttpClient.h>
#include <shell/subscriptions/SubscriptionService.h>
#include <support/FakeCredential.h>
#include <support/FakeHttpServer.h>

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarnwickDesktopPlugin)
Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

using namespace Tarnwick;

namespace {

const Core::SignInAccount account {
    QStringLiteral("ada@contoso.example"), QStringLiteral("6f1d3c2a-9b7e-4c55-8a21-0d4e7f9b3c61")};

struct SignedIn : Core::ISignInService {
    QCoro::Task<std::shared_ptr<Core::TokenCredential>> getCredentialAsync(bool, std::stop_token) override
    {
        co_return std::make_shared<Test::FakeCredential>(QStringLiteral("ui-check-token"));
    }
    QCoro::Task<Core::SignInAccount> signInAsync(std::stop_token) override { co_return account; }
    QCoro::Task<std::optional<Core::SignInAccount>> getAccountAsync(std::stop_token) override { co_return account; }
    bool signOut() override { return false; }
};

void say(const char *line)
{
    std::printf("ui-fakes: %s\n", line);
    std::fflush(stdout);
}

// A head and shoulders on a teal ground, as a profile photo might be.
QByteArray photo()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x8a, 0x8a));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xd0, 0xa9));
    painter.drawEllipse(QRectF(30, 16, 36, 40));
    painter.setBrush(QColor(0x34, 0x49, 0x5e));
    painter.drawEllipse(QRectF(12, 62, 72, 60));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray subscriptions()
{
    const char *names[] = {"Contoso Production", "Contoso Development", "Contoso Test and Acceptance (West Europe)",
        "Fabrikam Shared Services", "Pay-As-You-Go", "Visual Studio Enterprise Subscription – MPN",
        "Northwind Data Platform", "Northwind Analytics Sandbox", "Tailspin Toys Legacy", "Woodgrove Bank Payments",
        "Woodgrove Bank Payments Disaster Recovery Environment", "Adventure Works Marketing", "Litware Research",
        "Proseware Internal Tools", "Wide World Importers", "Alpine Ski House Staging"};
    QStringList items;
    int index = 0;
    for (const char *name : names) {
        const char *state = index == 8 ? "Disabled" : index == 12 ? "Warned" : "Enabled";
        items << QStringLiteral(R"({"subscriptionId":"%1-4c55-8a21-0d4e7f9b3c61","displayName":"%2","state":"%3",)"
                                R"("tenantId":"%4"})")
                     .arg(QStringLiteral("%1").arg(0x6f1d3c00 + index, 8, 16, QLatin1Char('0')) + QStringLiteral("-9b7e"),
                         QString::fromUtf8(name), QString::fromLatin1(state), *account.tenantId);
        ++index;
    }
    return QStringLiteral(R"({"value":[%1]})").arg(items.join(u',')).toUtf8();
}

} // namespace

int main(int argc, char *argv[])
{
    Shell::Desktop::App::prepareProcess(QStringLiteral(TARNWICK_VERSION));
    QGuiApplication application(argc, argv);
    application.setFont(QFont(QStringLiteral("Inter")));

    Test::FakeHttpServer graph {Test::FakeHttpServer::Scheme::Http};
    graph.setHandler([image = photo()](const std::shared_ptr<Test::FakeExchange> &exchange) {
        exchange->respond({200, image, {{"Content-Type", "image/png"}}});
        say("photo");
    });
    Test::FakeHttpServer resourceManager {Test::FakeHttpServer::Scheme::Http};
    resourceManager.setHandler([list = subscriptions()](const std::shared_ptr<Test::FakeExchange> &exchange) {
        exchange->respond({200, list, {{"Content-Type", "application/json"}}});
        say("subscriptions");
    });

    auto http = std::make_shared<Core::HttpClient>();
    Shell::Desktop::App::Outside outside;
    outside.signIn = std::make_shared<SignedIn>();
    outside.photos = std::make_shared<Core::ProfilePhotoService>(http, graph.url());
    outside.subscriptions = [http, base = resourceManager.url(QStringLiteral("/")).toString()](
                                std::shared_ptr<Core::TokenCredential> credential) {
        return std::make_shared<Shell::SubscriptionService>(
            std::make_shared<Core::Resources::AzureRestClient>(std::move(credential), http), base);
    };

    std::unique_ptr<Shell::Desktop::App> app;
    try {
        app = std::make_unique<Shell::Desktop::App>(application, std::move(outside));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "could not start: %s\n", failure.what());
        return 1;
    }
    const int status = QGuiApplication::exec();
    QCoro::waitFor(app->mainViewModel()->closeAllAsync());
    app.reset();
    return status;
}
