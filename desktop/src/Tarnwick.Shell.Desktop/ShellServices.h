#pragma once

#include <assistant/AssistantService.h>
#include <core/identity/TokenCredential.h>
#include <desktop-ui/mvvm/IDialogService.h>
#include <shell/cloud/CloudShellClient.h>
#include <shell/cloud/CloudShellConnection.h>
#include <shell/subscriptions/SubscriptionService.h>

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

class CommandStore;
class IShellWindows;

// What the main view model reaches through one holder, made once and kept for the whole run.
class ShellServices {
public:
    using ClientFactory = std::function<std::shared_ptr<Shell::CloudShellClient>(
        std::shared_ptr<Core::TokenCredential> credential, std::optional<QString> tenantId)>;
    using SubscriptionFactory
        = std::function<std::shared_ptr<Shell::SubscriptionService>(std::shared_ptr<Core::TokenCredential> credential)>;

    // A null optional argument takes its default: the client's shared HTTP client and delay, a
    // subscription reader over the Resource Manager client's shared HTTP client, no connect
    // override, and the assistant over "assistant.json" and the OS secret store.
    ShellServices(Tarnwick::Desktop::AccountViewModel *account, Tarnwick::Desktop::SettingsStore *settings,
        CommandStore *commands, std::shared_ptr<Tarnwick::Desktop::IDialogService> dialogs,
        std::shared_ptr<IShellWindows> windows, ClientFactory clientFactory = nullptr,
        SubscriptionFactory subscriptionFactory = nullptr, Shell::CloudShellConnection::ConnectFunction connect = nullptr,
        std::shared_ptr<Assistant::AssistantService> assistant = nullptr);

    Tarnwick::Desktop::AccountViewModel *account() const { return m_account; }
    Tarnwick::Desktop::SettingsStore *settings() const { return m_settings; }
    CommandStore &commands() const { return *m_commands; }
    Tarnwick::Desktop::IDialogService &dialogs() const { return *m_dialogs; }
    IShellWindows &windows() const { return *m_windows; }
    const Shell::CloudShellConnection::ConnectFunction &connect() const { return m_connect; }
    const std::shared_ptr<Assistant::AssistantService> &assistant() const { return m_assistant; }

    // The tenant of the settings in force, read anew on every use.
    std::optional<QString> tenantId() const;

    // A client over the account's credential and the tenant in force; credential failures
    // (a sign-in being required among them) reach the caller unchanged.
    QCoro::Task<std::shared_ptr<Shell::CloudShellClient>> getClientAsync(std::stop_token stop);
    // The subscriptions of the tenant in force, over the account's credential; failures pass through.
    QCoro::Task<QList<Shell::AzureSubscription>> getSubscriptionsAsync(std::stop_token stop);

private:
    Tarnwick::Desktop::AccountViewModel *m_account;
    Tarnwick::Desktop::SettingsStore *m_settings;
    CommandStore *m_commands;
    std::shared_ptr<Tarnwick::Desktop::IDialogService> m_dialogs;
    std::shared_ptr<IShellWindows> m_windows;
    ClientFactory m_clientFactory;
    SubscriptionFactory m_subscriptionFactory;
    Shell::CloudShellConnection::ConnectFunction m_connect;
    std::shared_ptr<Assistant::AssistantService> m_assistant;
};

} // namespace Tarnwick::Shell::Desktop
