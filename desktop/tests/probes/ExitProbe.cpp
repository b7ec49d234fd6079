// A program that uses a process-wide part and then ends, for tests of what is left when a program
// ends: "az <program>" starts az's token request and ends while it runs; "http <address>" reads
// Cloud Shell settings there through the shared HTTP client, then ends; "arm <address>" sends one
// Resource Manager call there through that client's shared HTTP client, then ends; "update
// <address>" checks for a release there through the release check's shared HTTP client, then ends.
#include "core/async/Async.h"
#include "core/identity/AzureCliCredential.h"
#include "core/net/AzureRestClient.h"
#include "core/updates/UpdateClient.h"
#include "shell/cloud/CloudShellClient.h"
#include "support/FakeCredential.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

// Ending with a coroutine still waiting is the point here, not a leak.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

using namespace Tarnwick;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;

    if (args[1] == QLatin1String("az")) {
        // The fake az says it runs by writing a file named "self" beside itself.
        const QString ready = QFileInfo(args[2]).dir().filePath(QStringLiteral("self"));
        static Core::AzureCliCredential credential({args[2], std::chrono::seconds(600)});
        Core::startDetached(
            []() -> QCoro::Task<void> {
                Core::TokenRequestContext context;
                context.scopes = QStringList {QStringLiteral("https://management.azure.com/.default")};
                co_await credential.getTokenAsync(context, {});
            },
            QStringLiteral("probe"));
        while (!QFileInfo::exists(ready))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return 0;
    }

    if (args[1] == QLatin1String("http") || args[1] == QLatin1String("arm") || args[1] == QLatin1String("update")) {
        const QString address = args[2];
        const QString mode = args[1];
        bool done = false;
        Core::startDetached(
            [address, mode, &done]() -> QCoro::Task<void> {
                try {
                    if (mode == QLatin1String("update")) {
                        Core::Updates::UpdateClient updates(nullptr, address, QStringLiteral("1.0"));
                        co_await updates.checkAsync();
                    } else if (mode == QLatin1String("arm")) {
                        Core::Resources::AzureRestClient client(
                            std::make_shared<Test::FakeCredential>(), Core::Resources::AzureRestClient::shared());
                        co_await client.sendAsync("GET", address, QStringLiteral("https://management.azure.com/.default"),
                            std::nullopt, std::nullopt, {});
                    } else {
                        Shell::CloudShellClient client(std::make_shared<Test::FakeCredential>(), nullptr,
                            std::nullopt, nullptr,
                            Shell::CloudShellEndpoints {address, QStringLiteral("https://management.core.windows.net/"),
                                QStringLiteral("https://ux.console.azure.com")});
                        co_await client.getSettingsAsync();
                    }
                } catch (...) {
                }
                done = true;
            },
            QStringLiteral("probe"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return 0;
    }
    return 2;
}
