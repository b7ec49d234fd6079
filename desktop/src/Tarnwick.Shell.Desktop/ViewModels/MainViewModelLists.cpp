// The main view model's side column: subscriptions and saved commands, and the assistant's context.
#include "Tarnwick.Shell.Desktop/ViewModels/MainViewModel.h"

#include "Tarnwick.Shell.Desktop/commands/CommandStore.h"
#include "Tarnwick.Shell.Desktop/assistant/ShellActions.h"
#include "Tarnwick.Shell.Desktop/ShellServices.h"
#include "Tarnwick.Shell.Desktop/windows/IShellWindows.h"

#include <core/Error.h>
#include <desktop-ui/mvvm/ErrorText.h>
#include <desktop-ui/mvvm/IDialogService.h>
#include <desktop-ui/settings/StoreFile.h>
#include <shell/commands/SavedCommands.h>
#include <shell/tab/ShellTab.h>

namespace Tarnwick::Shell::Desktop::ViewModels {

using Tarnwick::Desktop::AsyncCommand;

namespace {

// The side column's lists own their items: a refill adopts the new ones and lets the old ones go
// once the views have let go of them.
void refill(Tarnwick::Desktop::ObjectListModel *list, QList<QObject *> items)
{
    for (QObject *item : items)
        item->setParent(list);
    for (QObject *item : list->reset(std::move(items)))
        item->deleteLater();
}

const QString signInNote = QStringLiteral("Sign in to see your subscriptions.");

} // namespace

AsyncCommand *MainViewModel::makePlainCommand(
    AsyncCommand *&slot, void (MainViewModel::*body)(), std::function<bool()> canRun)
{
    if (!slot) {
        slot = AsyncCommand::withoutCancel(
            [this, body](QVariant) -> QCoro::Task<void> {
                (this->*body)();
                co_return;
            },
            this);
        if (canRun)
            slot->setCanRun(std::move(canRun));
    }
    return slot;
}

void MainViewModel::refreshSelectionCommands()
{
    for (AsyncCommand *command : {m_useSubscriptionCommand, m_copySubscriptionIdCommand, m_editCommandCommand,
             m_removeCommandCommand, m_pasteCommandCommand, m_runCommandCommand}) {
        if (command)
            command->refreshCanExecute();
    }
}

// Subscriptions.

void MainViewModel::setSelectedSubscription(SubscriptionItemViewModel *subscription)
{
    if (m_selectedSubscription == subscription)
        return;
    emit propertyChanging(QStringLiteral("SelectedSubscription"));
    m_selectedSubscription = subscription;
    emit propertyChanged(QStringLiteral("SelectedSubscription"));
    emit selectedSubscriptionChanged();
    refreshSelectionCommands();
}

void MainViewModel::setSubscriptionsNote(std::optional<QString> note)
{
    setField(m_subscriptionsNote, std::move(note), QStringLiteral("SubscriptionsNote"),
        [this] { emit subscriptionsNoteChanged(); });
}

void MainViewModel::setIsReadingSubscriptions(bool reading)
{
    setField(m_isReadingSubscriptions, reading, QStringLiteral("IsReadingSubscriptions"),
        [this] { emit isReadingSubscriptionsChanged(); });
}

AsyncCommand *MainViewModel::refreshSubscriptionsCommand()
{
    return makeCommand(m_refreshSubscriptionsCommand, &MainViewModel::refreshSubscriptionsAsync);
}

AsyncCommand *MainViewModel::useSubscriptionCommand()
{
    return makePlainCommand(m_useSubscriptionCommand, &MainViewModel::useSubscription,
        [this] { return canUseSubscription(); });
}

AsyncCommand *MainViewModel::copySubscriptionIdCommand()
{
    if (!m_copySubscriptionIdCommand) {
        makeCommand(m_copySubscriptionIdCommand, &MainViewModel::copySubscriptionIdAsync);
        m_copySubscriptionIdCommand->setCanRun([this] { return hasSelectedSubscription(); });
    }
    return m_copySubscriptionIdCommand;
}

QCoro::Task<void> MainViewModel::loadSubscriptionsAsync()
{
    if (m_currentRead)
        m_currentRead->request_stop();
    const auto read = std::make_shared<std::stop_source>();
    m_currentRead = read;

    if (!account()->isSignedIn()) {
        setSelectedSubscription(nullptr);
        refill(m_subscriptions, {});
        setSubscriptionsNote(signInNote);
        // The read this one superseded will not clear the flag, and none runs now.
        setIsReadingSubscriptions(false);
        co_return;
    }
    setIsReadingSubscriptions(true);
    setSubscriptionsNote(QStringLiteral("Reading your subscriptions..."));

    QPointer<MainViewModel> self(this);
    const std::shared_ptr<ShellServices> services = m_services;
    std::exception_ptr failure;
    QList<Shell::AzureSubscription> found;
    try {
        found = co_await services->getSubscriptionsAsync(read->get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A superseded read changes nothing, whatever became of it.
    if (!read->stop_requested()) {
        if (!failure) {
            QList<QObject *> items;
            for (const Shell::AzureSubscription &subscription : found)
                items << new SubscriptionItemViewModel(subscription);
            setSelectedSubscription(nullptr);
            refill(m_subscriptions, items);
            setSubscriptionsNote(found.isEmpty() ? std::optional<QString>(QStringLiteral("No subscriptions in this tenant."))
                                                 : std::nullopt);
        } else if (!Core::isCanceled(failure)) {
            setSubscriptionsNote(needsSignIn(failure)
                    ? signInNote
                    : QStringLiteral("Could not read your subscriptions: ")
                        + Tarnwick::Desktop::ErrorText::shortText(failure));
        }
    }
    if (m_currentRead == read)
        setIsReadingSubscriptions(false);
}

void MainViewModel::useSubscription()
{
    if (!m_selectedSubscription || !m_selectedTab)
        return;
    Shell::ShellTab *tab = m_selectedTab->tab();
    if (tab->state() != Shell::ShellTab::Open) {
        setMessage(QStringLiteral("Wait for Cloud Shell to open, then try again."));
        return;
    }
    const Shell::AzureSubscription &subscription = m_selectedSubscription->subscription();
    tab->input(Shell::SavedCommands::useSubscription(tab->shell(), subscription.id) + QLatin1Char('\r'));
    setMessage(subscription.name + QStringLiteral(" is now the current subscription in ") + m_selectedTab->title()
        + QLatin1Char('.'));
}

QCoro::Task<void> MainViewModel::copySubscriptionIdAsync()
{
    if (!m_selectedSubscription)
        co_return;
    // Read now: the selection may be gone once the clipboard has taken the text.
    const QString id = m_selectedSubscription->subscription().id;
    const QString name = m_selectedSubscription->name();
    QPointer<MainViewModel> self(this);
    const std::shared_ptr<ShellServices> services = m_services;
    co_await services->windows().copyAsync(id);
    if (self)
        setMessage(QStringLiteral("Copied the id of ") + name + QLatin1Char('.'));
}

// Saved commands.

void MainViewModel::setSelectedCommand(CommandItemViewModel *command)
{
    if (m_selectedCommand == command)
        return;
    emit propertyChanging(QStringLiteral("SelectedCommand"));
    m_selectedCommand = command;
    emit propertyChanged(QStringLiteral("SelectedCommand"));
    emit selectedCommandChanged();
    refreshSelectionCommands();
}

AsyncCommand *MainViewModel::addCommandCommand()
{
    return makeCommand(m_addCommandCommand, &MainViewModel::addCommandAsync);
}

AsyncCommand *MainViewModel::editCommandCommand()
{
    if (!m_editCommandCommand) {
        makeCommand(m_editCommandCommand, &MainViewModel::editCommandAsync);
        m_editCommandCommand->setCanRun([this] { return hasSelectedCommand(); });
    }
    return m_editCommandCommand;
}

AsyncCommand *MainViewModel::removeCommandCommand()
{
    if (!m_removeCommandCommand) {
        makeCommand(m_removeCommandCommand, &MainViewModel::removeCommandAsync);
        m_removeCommandCommand->setCanRun([this] { return hasSelectedCommand(); });
    }
    return m_removeCommandCommand;
}

AsyncCommand *MainViewModel::pasteCommandCommand()
{
    return makePlainCommand(m_pasteCommandCommand, &MainViewModel::pasteCommand, [this] { return canSendCommand(); });
}

AsyncCommand *MainViewModel::runCommandCommand()
{
    return makePlainCommand(m_runCommandCommand, &MainViewModel::runCommand, [this] { return canSendCommand(); });
}

void MainViewModel::loadCommands()
{
    const std::optional<Shell::SavedCommand> selected
        = m_selectedCommand ? std::optional(m_selectedCommand->command()) : std::nullopt;
    QList<QObject *> items;
    CommandItemViewModel *reselect = nullptr;
    for (const Shell::SavedCommand &command : m_services->commands().commands()) {
        auto *item = new CommandItemViewModel(command);
        if (selected && command == *selected && !reselect)
            reselect = item;
        items << item;
    }
    // The old items go with the refill; the selection must not outlive its item.
    setSelectedCommand(reselect);
    refill(m_commands, items);
}

QCoro::Task<std::optional<Shell::SavedCommand>> MainViewModel::askCommandAsync(
    QString heading, std::optional<Shell::SavedCommand> existing)
{
    const std::shared_ptr<ShellServices> services = m_services;
    std::optional<Shell::SavedCommand> command = co_await services->windows().askCommandAsync(heading, existing);
    if (!command)
        co_return std::nullopt;
    const QString text = command->command;
    const bool yes = co_await mayStoreAsync(services, text);
    if (!yes)
        co_return std::nullopt;
    co_return command;
}

QCoro::Task<bool> MainViewModel::mayStoreAsync(std::shared_ptr<ShellServices> services, QString command)
{
    if (!Shell::SavedCommands::secretWords().match(command).hasMatch())
        co_return true;
    co_return co_await services->dialogs().confirmAsync(QStringLiteral("Save a command that may hold a secret?"),
        QStringLiteral("This command looks as if it holds a password, key or token. Saved commands are kept as "
                       "plain text in the Tarnwick folder."));
}

QCoro::Task<void> MainViewModel::addCommandAsync()
{
    QPointer<MainViewModel> self(this);
    const std::optional<Shell::SavedCommand> noCommand;
    const std::optional<Shell::SavedCommand> command = co_await askCommandAsync(QStringLiteral("Add command"), noCommand);
    if (!self || !command)
        co_return;
    const Shell::SavedCommand added = *command;
    store([added](CommandStore &commands) { commands.save(added); }, added.command);
}

QCoro::Task<void> MainViewModel::editCommandAsync()
{
    if (!m_selectedCommand)
        co_return;
    const Shell::SavedCommand old = m_selectedCommand->command();
    QPointer<MainViewModel> self(this);
    const std::optional<Shell::SavedCommand> existing = old;
    const std::optional<Shell::SavedCommand> command = co_await askCommandAsync(QStringLiteral("Edit command"), existing);
    if (!self || !command)
        co_return;
    const Shell::SavedCommand edited = *command;
    store([edited, old](CommandStore &commands) { commands.save(edited, old); }, edited.command);
}

QCoro::Task<void> MainViewModel::removeCommandAsync()
{
    if (!m_selectedCommand)
        co_return;
    const Shell::SavedCommand command = m_selectedCommand->command();
    QPointer<MainViewModel> self(this);
    const std::shared_ptr<ShellServices> services = m_services;
    const bool yes = co_await services->dialogs().confirmAsync(
        QStringLiteral("Remove ") + command.label() + QLatin1Char('?'),
        QStringLiteral("The saved command is removed. Nothing else changes."));
    if (!self || !yes)
        co_return;
    store([command](CommandStore &commands) { commands.remove(command); }, std::nullopt);
}

void MainViewModel::store(const std::function<void(CommandStore &)> &change, std::optional<QString> select)
{
    try {
        change(m_services->commands());
    } catch (const Tarnwick::Desktop::FileError &e) {
        setError(QStringLiteral("Could not save the commands: ") + e.message());
        return;
    }
    setError(std::nullopt);
    loadCommands();
    CommandItemViewModel *chosen = nullptr;
    if (select) {
        const QString text = select->trimmed();
        for (QObject *object : m_commands->items()) {
            auto *item = qobject_cast<CommandItemViewModel *>(object);
            if (item && item->commandText() == text) {
                chosen = item;
                break;
            }
        }
    }
    setSelectedCommand(chosen);
}

void MainViewModel::sendCommand(bool run)
{
    if (!m_selectedTab || !m_selectedCommand)
        return;
    if (m_selectedTab->hasEnded()) {
        setMessage(QStringLiteral("This tab's shell has closed. Open Cloud Shell again."));
        return;
    }
    QString text = m_selectedCommand->commandText();
    if (run)
        text += QLatin1Char('\r');
    m_selectedTab->tab()->input(text);
}

// The assistant.

void MainViewModel::setShowAssistant(bool show)
{
    setField(m_showAssistant, show, QStringLiteral("ShowAssistant"), [this] { emit showAssistantChanged(); });
}

AsyncCommand *MainViewModel::toggleAssistantCommand()
{
    return makePlainCommand(m_toggleAssistantCommand, &MainViewModel::toggleAssistant);
}

Assistant::AssistantContext MainViewModel::assistantContext() const
{
    Assistant::AssistantContext context;
    context.tool = QStringLiteral("Tarnwick Shell");
    context.platform = QStringLiteral("Azure");
    Shell::ShellTab *tab = m_selectedTab ? m_selectedTab->tab() : nullptr;
    context.dialect = tab && tab->shell() == Shell::ShellKind::PowerShell
        ? QStringLiteral("PowerShell, with Azure CLI and the Az module")
        : QStringLiteral("Azure CLI");
    context.signedInAs = account()->userName();
    if (tab) {
        const int state = tab->state();
        context.selection = m_selectedTab->title() + QStringLiteral(", ")
            + (state == Shell::ShellTab::Open         ? QStringLiteral("open")
                    : state == Shell::ShellTab::Ended ? QStringLiteral("closed")
                                                      : QStringLiteral("opening"));
        context.output = ShellActions::screenText(*tab->screen(), 60);
    }
    QStringList lines;
    if (!m_subscriptions->isEmpty()) {
        lines << QStringLiteral("Subscriptions:");
        for (QObject *object : m_subscriptions->items()) {
            const Shell::AzureSubscription &s = qobject_cast<SubscriptionItemViewModel *>(object)->subscription();
            lines << QStringLiteral("- ") + s.name + QStringLiteral(" (") + s.id + QStringLiteral(", ") + s.state
                    + QLatin1Char(')');
        }
    }
    if (!m_commands->isEmpty()) {
        lines << QStringLiteral("Saved commands:");
        for (QObject *object : m_commands->items()) {
            const Shell::SavedCommand &c = qobject_cast<CommandItemViewModel *>(object)->command();
            lines << QStringLiteral("- ") + c.label() + QStringLiteral(": ") + c.command;
        }
    }
    if (!lines.isEmpty())
        context.objects = lines.join(QLatin1Char('\n'));
    return context;
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
