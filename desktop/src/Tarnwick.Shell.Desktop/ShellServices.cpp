#include "ShellServices.h"

#include <assistant/AssistantSecrets.h>
#include <assistant/AssistantSettingsStore.h>
#include <core/identity/OsSecretStore.h>
#include <core/storage/TarnwickPaths.h>
#include <desktop-ui/AccountViewModel.h>
#include <desktop-ui/SettingsStore.h>

#include <QDir>

namespace Tarnwick::Shell::Desktop {

ShellServices::ShellServices(Tarnwick::Desktop::AccountViewModel *account, Tarnwick::Desktop::SettingsStore *settings,
    std::shared_ptr<Tarnwick::Desktop::IDialogService> dialogs, ClientFactory clientFactory,
    Shell::CloudShellConnection::ConnectFunction connect, std::shared_ptr<Assistant::AssistantService> assistant)
    : m_account(account)
    , m_settings(settings)
    , m_dialogs(std::move(dialogs))
    , m_clientFactory(std::move(clientFactory))
    , m_connect(std::move(connect))
    , m_assistant(std::move(assistant))
{
    if (!m_clientFactory) {
        m_clientFactory = [](std::shared_ptr<Core::TokenCredential> credential, std::optional<QString> tenantId) {
            return std::make_shared<Shell::CloudShellClient>(std::move(credential), nullptr, std::move(tenantId));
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

} // namespace Tarnwick::Shell::Desktop
