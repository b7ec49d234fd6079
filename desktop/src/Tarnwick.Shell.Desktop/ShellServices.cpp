#include "Tarnwick.Shell.Desktop/ShellServices.h"

#include <assistant/AssistantSecrets.h>
#include <assistant/AssistantSettingsStore.h>
#include <core/identity/OsSecretStore.h>
#include <core/net/AzureRestClient.h>
#include <core/storage/TarnwickPaths.h>
#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/settings/SettingsStore.h>

#include <QDir>

namespace Tarnwick::Shell::Desktop {

ShellServices::ShellServices(Tarnwick::Desktop::AccountViewModel *account, Tarnwick::Desktop::SettingsStore *settings,
    CommandStore *commands, std::shared_ptr<Tarnwick::Desktop::IDialogService> dialogs,
    std::shared_ptr<IShellWindows> windows, ClientFactory clientFactory, SubscriptionFactory subscriptionFactory,
    Shell::CloudShellConnection::ConnectFunction connect, std::shared_ptr<Assistant::AssistantService> assistant)
    : m_account(account)
    , m_settings(settings)
    , m_commands(commands)
    , m_dialogs(std::move(dialogs))
    , m_windows(std::move(windows))
    , m_clientFactory(std::move(clientFactory))
    , m_subscriptionFactory(std::move(subscriptionFactory))
    , m_connect(std::move(connect))
    , m_assistant(std::move(assistant))
{
    if (!m_clientFactory) {
        m_clientFactory = [](std::shared_ptr<Core::TokenCredential> credential, std::optional<QString> tenantId) {
            return std::make_shared<Shell::CloudShellClient>(std::move(credential), nullptr, std::move(tenantId));
        };
    }
    if (!m_subscriptionFactory) {
        m_subscriptionFactory = [](std::shared_ptr<Core::TokenCredential> credential) {
            return std::make_shared<Shell::SubscriptionService>(std::make_shared<Core::Resources::AzureRestClient>(
                std::move(credential), Core::Resources::AzureRestClient::shared()));
        };
    }
    if (!m_assistant) {
        m_assistant = std::make_shared<Assistant::AssistantService>(
            Assistant::AssistantSettingsStore(
                QDir(Core::TarnwickPaths::appDataFolder()).filePath(QStringLiteral("assistant.json"))),
            Assistant::AssistantSecrets(std::make_shared<Core::Identity::OsSecretStore>()));
    }
}

std::optional<QString> ShellServices::tenantId() const
{
    return m_settings->current().tenantId;
}

QCoro::Task<std::shared_ptr<Shell::CloudShellClient>> ShellServices::getClientAsync(std::stop_token stop)
{
    const ClientFactory factory = m_clientFactory;
    std::shared_ptr<Core::TokenCredential> credential = co_await m_account->getCredentialAsync(stop);
    co_return factory(std::move(credential), tenantId());
}

QCoro::Task<QList<Shell::AzureSubscription>> ShellServices::getSubscriptionsAsync(std::stop_token stop)
{
    const SubscriptionFactory factory = m_subscriptionFactory;
    std::shared_ptr<Core::TokenCredential> credential = co_await m_account->getCredentialAsync(stop);
    const std::shared_ptr<Shell::SubscriptionService> service = factory(std::move(credential));
    const std::optional<QString> tenant = tenantId();
    QList<Shell::AzureSubscription> subscriptions = co_await service->getSubscriptionsAsync(tenant, stop);
    co_return subscriptions;
}

} // namespace Tarnwick::Shell::Desktop
