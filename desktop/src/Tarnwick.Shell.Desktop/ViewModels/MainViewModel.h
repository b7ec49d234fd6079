#pragma once

#include "Tarnwick.Shell.Desktop/ViewModels/CommandItemViewModel.h"
#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabList.h"
#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabViewModel.h"
#include "Tarnwick.Shell.Desktop/ViewModels/SubscriptionItemViewModel.h"

#include <assistant/AssistantRecords.h>
#include <shell/commands/SavedCommand.h>

#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/assistant/AssistantViewModel.h>
#include <desktop-ui/mvvm/AsyncCommand.h>
#include <desktop-ui/mvvm/ObjectListModel.h>
#include <desktop-ui/settings/SettingsViewModel.h>
#include <desktop-ui/mvvm/ViewModelBase.h>
#include <shell/ShellKind.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell::Desktop {
class CommandStore;
class ShellServices;
} // namespace Tarnwick::Shell::Desktop

namespace Tarnwick::Shell::Desktop::ViewModels {

// The state and commands of the main window: the open tabs and the commands that open, show and
// close them; the subscriptions and saved commands of the side column; what the assistant is told.
class MainViewModel : public Tarnwick::Desktop::ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program.")
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::ShellTabList *tabs READ tabs CONSTANT)
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::ShellTabViewModel *selectedTab READ selectedTab WRITE
            setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool hasTabs READ hasTabs NOTIFY hasTabsChanged)
    Q_PROPERTY(bool hasSelectedTab READ hasSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(QVariant message READ messageValue NOTIFY messageChanged)
    Q_PROPERTY(Tarnwick::Desktop::AccountViewModel *account READ account CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openCloudShellCommand READ openCloudShellCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openBashCommand READ openBashCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openPowerShellCommand READ openPowerShellCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openLocalCommand READ openLocalCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *closeTabCommand READ closeTabCommand CONSTANT)
    // Subscriptions, saved commands and the assistant's dock.
    Q_PROPERTY(Tarnwick::Desktop::ObjectListModel *subscriptions READ subscriptions CONSTANT)
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::SubscriptionItemViewModel *selectedSubscription READ
            selectedSubscription WRITE setSelectedSubscription NOTIFY selectedSubscriptionChanged)
    Q_PROPERTY(bool hasSelectedSubscription READ hasSelectedSubscription NOTIFY selectedSubscriptionChanged)
    Q_PROPERTY(QVariant subscriptionsNote READ subscriptionsNoteValue NOTIFY subscriptionsNoteChanged)
    Q_PROPERTY(bool isReadingSubscriptions READ isReadingSubscriptions NOTIFY isReadingSubscriptionsChanged)
    Q_PROPERTY(Tarnwick::Desktop::ObjectListModel *commands READ commands CONSTANT)
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::CommandItemViewModel *selectedCommand READ selectedCommand WRITE
            setSelectedCommand NOTIFY selectedCommandChanged)
    Q_PROPERTY(bool hasSelectedCommand READ hasSelectedCommand NOTIFY selectedCommandChanged)
    Q_PROPERTY(bool showAssistant READ showAssistant WRITE setShowAssistant NOTIFY showAssistantChanged)
    Q_PROPERTY(Tarnwick::Desktop::AssistantViewModel *assistant READ assistant CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *refreshSubscriptionsCommand READ refreshSubscriptionsCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *useSubscriptionCommand READ useSubscriptionCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *copySubscriptionIdCommand READ copySubscriptionIdCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *addCommandCommand READ addCommandCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *editCommandCommand READ editCommandCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *removeCommandCommand READ removeCommandCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *pasteCommandCommand READ pasteCommandCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *runCommandCommand READ runCommandCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *toggleAssistantCommand READ toggleAssistantCommand CONSTANT)

public:
    static constexpr int Columns = 120;
    static constexpr int Rows = 32;

    explicit MainViewModel(std::shared_ptr<ShellServices> services, QObject *parent = nullptr);

    ShellTabList *tabs() const { return m_tabs; }
    ShellTabViewModel *selectedTab() const { return m_selectedTab; }
    void setSelectedTab(ShellTabViewModel *tab);
    bool hasTabs() const { return m_tabs->count() > 0; }
    bool hasSelectedTab() const { return m_selectedTab != nullptr; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);
    Tarnwick::Desktop::AccountViewModel *account() const;
    const std::shared_ptr<ShellServices> &services() const { return m_services; }

    Tarnwick::Desktop::AsyncCommand *openCloudShellCommand();
    Tarnwick::Desktop::AsyncCommand *openBashCommand();
    Tarnwick::Desktop::AsyncCommand *openPowerShellCommand();
    Tarnwick::Desktop::AsyncCommand *openLocalCommand();
    // Can run while a tab is selected (hasSelectedTab) and no close is under way.
    Tarnwick::Desktop::AsyncCommand *closeTabCommand();

    QCoro::Task<void> openCloudShellAsync();
    QCoro::Task<void> openBashAsync();
    QCoro::Task<void> openPowerShellAsync();
    QCoro::Task<void> openAsync(std::optional<Shell::ShellKind> kind);
    QCoro::Task<void> openLocalAsync();
    // Adds the tab, selects it, then opens it; returns when it is open or has ended.
    QCoro::Task<void> showAsync(Shell::ShellTab *tab);
    QCoro::Task<void> closeTabAsync();
    // Asks first (when asked to) only for an open tab; a tab no longer listed is left alone.
    QCoro::Task<void> closeAsync(ShellTabViewModel *tab, bool ask);
    QCoro::Task<void> closeAllAsync();
    QCoro::Task<void> startAsync();

    // "Terminal (<shell file name without folder and extension>)" for the default local shell.
    static QString localTitle();
    // The tab's ending failure means the user has to sign in first.
    static bool needsSignIn(std::exception_ptr failure);

    // For the window: whether closing it needs a question, a tab header's close button, and the
    // close of every tab after the user agreed (allClosed follows).
    Q_INVOKABLE bool anyTabOpen() const;
    Q_INVOKABLE void closeTab(QObject *tab);
    Q_INVOKABLE void closeAll();
    // A settings window's view model over the settings in force, the rules-file row hidden; the
    // window owns it.
    Q_INVOKABLE Tarnwick::Desktop::SettingsViewModel *createSettings() const;

    // Subscriptions (the side column's upper list).
    Tarnwick::Desktop::ObjectListModel *subscriptions() const { return m_subscriptions; }
    SubscriptionItemViewModel *selectedSubscription() const { return m_selectedSubscription; }
    void setSelectedSubscription(SubscriptionItemViewModel *subscription);
    bool hasSelectedSubscription() const { return m_selectedSubscription != nullptr; }
    const std::optional<QString> &subscriptionsNote() const { return m_subscriptionsNote; }
    void setSubscriptionsNote(std::optional<QString> note);
    bool isReadingSubscriptions() const { return m_isReadingSubscriptions; }
    void setIsReadingSubscriptions(bool reading);
    bool canUseSubscription() const { return m_selectedSubscription && m_selectedTab; }

    Tarnwick::Desktop::AsyncCommand *refreshSubscriptionsCommand();
    Tarnwick::Desktop::AsyncCommand *useSubscriptionCommand();
    Tarnwick::Desktop::AsyncCommand *copySubscriptionIdCommand();

    // Never fails: the note tells the outcome. A newer read supersedes one still running.
    QCoro::Task<void> loadSubscriptionsAsync();
    QCoro::Task<void> refreshSubscriptionsAsync() { return loadSubscriptionsAsync(); }
    void useSubscription();
    QCoro::Task<void> copySubscriptionIdAsync();

    // Saved commands (the side column's lower list).
    Tarnwick::Desktop::ObjectListModel *commands() const { return m_commands; }
    CommandItemViewModel *selectedCommand() const { return m_selectedCommand; }
    void setSelectedCommand(CommandItemViewModel *command);
    bool hasSelectedCommand() const { return m_selectedCommand != nullptr; }
    bool canSendCommand() const { return m_selectedCommand && m_selectedTab; }

    Tarnwick::Desktop::AsyncCommand *addCommandCommand();
    Tarnwick::Desktop::AsyncCommand *editCommandCommand();
    Tarnwick::Desktop::AsyncCommand *removeCommandCommand();
    Tarnwick::Desktop::AsyncCommand *pasteCommandCommand();
    Tarnwick::Desktop::AsyncCommand *runCommandCommand();

    // Refills the list from the store; the selection moves to the new item of an equal command.
    void loadCommands();
    // The command the user gave (confirmed when it looks secret), or none.
    QCoro::Task<std::optional<Shell::SavedCommand>> askCommandAsync(
        QString heading, std::optional<Shell::SavedCommand> existing);
    // Whether a command may be saved: one that looks as if it holds a secret only when the user
    // says yes. Static, as the assistant's save asks it too.
    static QCoro::Task<bool> mayStoreAsync(std::shared_ptr<ShellServices> services, QString command);
    QCoro::Task<void> addCommandAsync();
    QCoro::Task<void> editCommandAsync();
    QCoro::Task<void> removeCommandAsync();
    // Runs the change on the store; a failed write shows in Error and leaves the list as it was.
    void store(const std::function<void(CommandStore &)> &change, std::optional<QString> select);
    void pasteCommand() { sendCommand(false); }
    void runCommand() { sendCommand(true); }
    void sendCommand(bool run);

    // The assistant.
    bool showAssistant() const { return m_showAssistant; }
    // The conversation, with the shell tools over this view model.
    Tarnwick::Desktop::AssistantViewModel *assistant() const { return m_assistant; }
    void setShowAssistant(bool show);
    Tarnwick::Desktop::AsyncCommand *toggleAssistantCommand();
    void toggleAssistant() { setShowAssistant(!m_showAssistant); }
    // What the window shows now, as the assistant is told before each request.
    Assistant::AssistantContext assistantContext() const;

signals:
    void selectedTabChanged();
    void hasTabsChanged();
    void errorChanged();
    void messageChanged();
    void allClosed();
    void selectedSubscriptionChanged();
    void subscriptionsNoteChanged();
    void isReadingSubscriptionsChanged();
    void selectedCommandChanged();
    void showAssistantChanged();

private:
    void announceHasTabs();
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }
    QVariant messageValue() const { return m_message ? QVariant(*m_message) : QVariant(); }
    Tarnwick::Desktop::AsyncCommand *makeCommand(
        Tarnwick::Desktop::AsyncCommand *&slot, QCoro::Task<void> (MainViewModel::*body)());
    Tarnwick::Desktop::AsyncCommand *makePlainCommand(Tarnwick::Desktop::AsyncCommand *&slot,
        void (MainViewModel::*body)(), std::function<bool()> canRun = nullptr);
    // Re-evaluates the commands whose can-run state follows the selections.
    void refreshSelectionCommands();
    QVariant subscriptionsNoteValue() const { return m_subscriptionsNote ? QVariant(*m_subscriptionsNote) : QVariant(); }

    ShellTabList *m_tabs;
    std::shared_ptr<ShellServices> m_services;
    ShellTabViewModel *m_selectedTab = nullptr;
    std::optional<QString> m_error;
    std::optional<QString> m_message;

    Tarnwick::Desktop::AsyncCommand *m_openCloudShellCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openBashCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openPowerShellCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openLocalCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_closeTabCommand = nullptr;

    Tarnwick::Desktop::ObjectListModel *m_subscriptions;
    QPointer<SubscriptionItemViewModel> m_selectedSubscription;
    std::optional<QString> m_subscriptionsNote;
    bool m_isReadingSubscriptions = false;
    std::shared_ptr<std::stop_source> m_currentRead;
    Tarnwick::Desktop::ObjectListModel *m_commands;
    QPointer<CommandItemViewModel> m_selectedCommand;
    bool m_showAssistant = false;

    Tarnwick::Desktop::AsyncCommand *m_refreshSubscriptionsCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_useSubscriptionCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_copySubscriptionIdCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_addCommandCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_editCommandCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_removeCommandCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_pasteCommandCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_runCommandCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_toggleAssistantCommand = nullptr;
    Tarnwick::Desktop::AssistantViewModel *m_assistant = nullptr;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
