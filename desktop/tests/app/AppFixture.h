#pragma once

// Fakes of the outside services around the main view model, and a fixture that builds it.
#include "../support/EventLoop.h"
#include "support/FakeCredential.h"

#include <Tarnwick.Shell.Desktop/commands/CommandStore.h>
#include <Tarnwick.Shell.Desktop/ShellServices.h>
#include <Tarnwick.Shell.Desktop/windows/IShellWindows.h>
#include <Tarnwick.Shell.Desktop/ViewModels/MainViewModel.h>
#include <assistant/AssistantSecrets.h>
#include <assistant/AssistantSettingsStore.h>
#include <core/identity/AuthenticationRequiredException.h>
#include <core/async/Completion.h>
#include <core/Error.h>
#include <core/identity/ISecretStore.h>
#include <core/identity/OsSecretStore.h>
#include <core/identity/SignInRequiredException.h>
#include <core/net/AzureRestClient.h>
#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/mvvm/ErrorText.h>
#include <desktop-ui/settings/SettingsStore.h>
#include <shell/local/LocalShellConnection.h>
#include <shell/subscriptions/SubscriptionService.h>
#include <support/FakeHttpServer.h>

#include <QDir>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Tarnwick::Test {

using Tarnwick::Shell::Desktop::ShellServices;
using Tarnwick::Shell::Desktop::ViewModels::MainViewModel;
using Tarnwick::Shell::Desktop::ViewModels::ShellTabViewModel;

// Signed out unless told otherwise; a credential request can be held at a gate.
struct FakeSignIn : Core::ISignInService {
    std::optional<Core::Completion<void>> gate;
    bool signedIn = false;
    std::exception_ptr accountFailure;
    // The account a refresh finds (signed in when set).
    std::optional<Core::SignInAccount> remembered;

    QCoro::Task<std::shared_ptr<Core::TokenCredential>> getCredentialAsync(bool, std::stop_token) override
    {
        if (gate)
            co_await *gate;
        if (!signedIn)
            throw Core::SignInRequiredException();
        co_return std::make_shared<Tarnwick::Test::FakeCredential>(QStringLiteral("token"));
    }
    QCoro::Task<Core::SignInAccount> signInAsync(std::stop_token) override
    {
        throw Core::Error(QStringLiteral("Not in tests."));
        co_return Core::SignInAccount {};
    }
    QCoro::Task<std::optional<Core::SignInAccount>> getAccountAsync(std::stop_token) override
    {
        if (accountFailure)
            std::rethrow_exception(accountFailure);
        co_return remembered;
    }
    bool signOut() override { return false; }
};

struct FakeDialogs : Desktop::IDialogService {
    QStringList questions;
    QStringList details;
    bool answer = true;

    QCoro::Task<bool> confirmAsync(QString question, QString detail) override
    {
        questions << question;
        details << detail;
        co_return answer;
    }
};

// The command dialog answered by the test, and the clipboard as a list of copies.
struct FakeWindows : Shell::Desktop::IShellWindows {
    QStringList headings;
    QList<std::optional<Shell::SavedCommand>> existing;
    std::optional<Shell::SavedCommand> answer;
    QStringList copies;
    // When set, a copy waits here (the clipboard still taking the text).
    std::optional<Core::Completion<void>> copyGate;

    QCoro::Task<std::optional<Shell::SavedCommand>> askCommandAsync(
        QString heading, std::optional<Shell::SavedCommand> command) override
    {
        headings << heading;
        existing << command;
        // A copy: co_return moves from the lvalue it is given.
        std::optional<Shell::SavedCommand> given = answer;
        co_return given;
    }
    QCoro::Task<void> copyAsync(QString text) override
    {
        if (copyGate)
            co_await *copyGate;
        copies << text;
    }
};

// An open shell that runs until it is ended or disposed; records the size it was opened at, what was
// typed into it and every resize.
struct FakeConnection : Shell::IShellConnection {
    std::optional<Shell::ShellKind> kind;
    Core::Completion<void> done;
    int disposed = 0;
    QString typed;
    std::optional<QSize> opened;
    QList<QSize> resizes;

    QCoro::Task<void> sendAsync(QString text, std::stop_token) override
    {
        typed += text;
        co_return;
    }
    QCoro::Task<void> resizeAsync(int columns, int rows, std::stop_token) override
    {
        resizes << QSize(columns, rows);
        co_return;
    }
    Core::Completion<void> completion() const override { return done; }
    QCoro::Task<void> disposeAsync() override
    {
        ++disposed;
        done.trySetResult();
        co_return;
    }
    std::optional<Shell::ShellKind> shell() const override { return kind; }
};

class MainViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<Desktop::SettingsStore>(folder.filePath(QStringLiteral("desktop.json")));
        account = std::make_unique<Desktop::AccountViewModel>(signIn, settings.get(), nullptr);
        auto assistant = std::make_shared<Assistant::AssistantService>(
            Assistant::AssistantSettingsStore(folder.filePath(QStringLiteral("assistant.json"))),
            Assistant::AssistantSecrets(std::make_shared<Core::Identity::OsSecretStore>(folder.path())));
        commandStore = std::make_unique<Shell::Desktop::CommandStore>(folder.filePath(QStringLiteral("shell-desktop.json")));
        services = std::make_shared<ShellServices>(
            account.get(), settings.get(), commandStore.get(), dialogs, windows,
            [this](std::shared_ptr<Core::TokenCredential> credential, std::optional<QString> tenant) {
                tenants << tenant.value_or(QStringLiteral("<none>"));
                return std::make_shared<Shell::CloudShellClient>(std::move(credential), nullptr, tenant);
            },
            [this](std::shared_ptr<Core::TokenCredential> credential) {
                // The fake Resource Manager, over plain http on the loopback address.
                return std::make_shared<Shell::SubscriptionService>(
                    std::make_shared<Core::Resources::AzureRestClient>(
                        std::move(credential), std::make_shared<Core::HttpClient>()),
                    resourceManager.url(QStringLiteral("/")).toString());
            },
            nullptr, assistant);
        model = std::make_unique<MainViewModel>(services);
    }

    void TearDown() override
    {
        if (model)
            run(model->closeAllAsync());
    }

    // A tab whose opener gives the connection (or never answers when it is null).
    Shell::ShellTab *makeTab(const QString &title, std::shared_ptr<FakeConnection> connection)
    {
        auto never = std::make_shared<Core::Completion<void>>();
        return new Shell::ShellTab(
            title,
            [connection, never](int columns, int rows, Shell::OutputWriter, Shell::StatusWriter,
                std::stop_token) -> QCoro::Task<std::shared_ptr<Shell::IShellConnection>> {
                if (!connection)
                    co_await *never;
                connection->opened = QSize(columns, rows);
                co_return connection;
            },
            80, 24);
    }

    ShellTabViewModel *showOpen(const QString &title, std::optional<Shell::ShellKind> kind = std::nullopt)
    {
        auto connection = std::make_shared<FakeConnection>();
        connection->kind = kind;
        connections << connection;
        run(model->showAsync(makeTab(title, connection)));
        ShellTabViewModel *tab = model->tabs()->at(model->tabs()->count() - 1);
        EXPECT_TRUE(pumpUntil([&] { return tab->isOpen(); }));
        return tab;
    }

    QStringList titles() const
    {
        QStringList result;
        for (ShellTabViewModel *tab : model->tabs()->items())
            result << tab->title();
        return result;
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    FakeHttpServer resourceManager {FakeHttpServer::Scheme::Http};
    std::unique_ptr<Shell::Desktop::CommandStore> commandStore;
    std::unique_ptr<Desktop::SettingsStore> settings;
    std::unique_ptr<Desktop::AccountViewModel> account;
    std::shared_ptr<ShellServices> services;
    std::unique_ptr<MainViewModel> model;
    QList<std::shared_ptr<FakeConnection>> connections;
    QStringList tenants;
};

} // namespace Tarnwick::Test
