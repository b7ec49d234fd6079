#pragma once

#include <assistant/AssistantService.h>
#include <core/identity/TokenCredential.h>
#include <desktop-ui/IDialogService.h>
#include <shell/cloud/CloudShellClient.h>
#include <shell/cloud/CloudShellConnection.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Desktop {
class AccountViewModel;
class SettingsStore;
} // namespace Tarnwick::Desktop

namespace Tarnwick::Shell::Desktop {

// What the main view model reaches through one holder, made once and kept for the whole run.
class ShellServices {
public:
    using ClientFactory = std::function<std::shared_ptr<Shell::CloudShellClient>(
        std::shared_ptr<Core::TokenCredential> credential, std::optional<QString> tenantId)>;

    // A null optional argument takes its default: the client's shared HTTP client and delay, no
    // connect override, and the assistant over "assistant.json" and the OS secret store.
    ShellServices(Tarnwick::Desktop::AccountViewModel *account, Tarnwick::Desktop::SettingsStore *settings,
        std::shared_ptr<Tarnwick::Desktop::IDialogService> dialogs, ClientFactory clientFactory = nullptr,
        Shell::CloudShellConnection::ConnectFunction connect = nullptr,
        std::shared_ptr<Assistant::AssistantService> assistant = nullptr);

    Tarnwick::Desktop::AccountViewModel *account() const { return m_account; }
    Tarnwick::Desktop::SettingsStore *settings() const { return m_settings; }
    Tarnwick::Desktop::IDialogService &dialogs() const { return *m_dialogs; }
    const Shell::CloudShellConnection::ConnectFunction &connect() const { return m_connect; }
    const std::shared_ptr<Assistant::AssistantService> &assistant() const { return m_assistant; }

    // The tenant of the settings in force, read anew on every use.
    std::optional<QString> tenantId() const;

    // A client over the account's credential and the tenant in force; credential failures
    // (a sign-in being required among them) reach the caller unchanged.
    QCoro::Task<std::shared_ptr<Shell::CloudShellClient>> getClientAsync(std::stop_token stop);

private:
    Tarnwick::Desktop::AccountViewModel *m_account;
    Tarnwick::Desktop::SettingsStore *m_settings;
    std::shared_ptr<Tarnwick::Desktop::IDialogService> m_dialogs;
    ClientFactory m_clientFactory;
    Shell::CloudShellConnection::ConnectFunction m_connect;
    std::shared_ptr<Assistant::AssistantService> m_assistant;
};

} // namespace Tarnwick::Shell::Desktop
