#include "AppFixture.h"

#include <Tarnwick.Shell.Desktop/ViewModels/CommandItemViewModel.h>
#include <Tarnwick.Shell.Desktop/ViewModels/SubscriptionItemViewModel.h>
#include <core/async/Async.h>
#include <shell/tab/ShellTab.h>
#include <shell/terminal/TerminalScreen.h>

#include <QDir>
#include <QFile>

using namespace Tarnwick;
using Shell::SavedCommand;
using Shell::Desktop::ViewModels::CommandItemViewModel;
using Shell::Desktop::ViewModels::ShellTabViewModel;
using Shell::Desktop::ViewModels::SubscriptionItemViewModel;
using Test::FakeResponse;
using Test::pumpUntil;
using Test::run;

namespace {

QByteArray page(const QList<QByteArray> &items)
{
    return "{\"value\":[" + items.join(',') + "]}";
}

QByteArray item(const char *id, const char *name, const char *state)
{
    return QByteArray(R"({"subscriptionId":")") + id + R"(","displayName":")" + name + R"(","state":")" + state
        + R"("})";
}

class MainViewModelListsTest : public Test::MainViewModelTest {
protected:
    // Signing in starts a read of its own; unless told otherwise it is answered with no
    // subscriptions, so that a test's own read gets the answer the test queues.
    void signInAs(bool answerItsRead = true)
    {
        signIn->signedIn = true;
        signIn->remembered = Core::SignInAccount {QStringLiteral("ada@example.com"), QStringLiteral("t1")};
        run(account->refreshAsync());
        if (!answerItsRead)
            return;
        std::shared_ptr<Tarnwick::Test::FakeExchange> exchange;
        ASSERT_TRUE(pumpUntil([&] { return (exchange = resourceManager.takePending()) != nullptr; }));
        exchange->respond(FakeResponse(200, page({})));
        ASSERT_TRUE(pumpUntil([&] { return !model->isReadingSubscriptions(); }));
    }

    QStringList subscriptionNames() const
    {
        QStringList names;
        for (QObject *object : model->subscriptions()->items())
            names << qobject_cast<SubscriptionItemViewModel *>(object)->name();
        return names;
    }

    QStringList commandLabels() const
    {
        QStringList labels;
        for (QObject *object : model->commands()->items())
            labels << qobject_cast<CommandItemViewModel *>(object)->label();
        return labels;
    }

    CommandItemViewModel *commandItem(int index) const
    {
        return model->commands()->itemAt<CommandItemViewModel>(index);
    }

    std::optional<QString> note() const { return model->subscriptionsNote(); }

};

TEST_F(MainViewModelListsTest, SignedOutThenSignedInTheListFollowsWithItsNotes)
{
    run(model->startAsync());
    EXPECT_EQ(note(), QStringLiteral("Sign in to see your subscriptions."));
    EXPECT_EQ(model->subscriptions()->count(), 0);
    EXPECT_FALSE(model->isReadingSubscriptions());

    // Signing in starts a read by itself.
    signInAs(false);
    EXPECT_EQ(note(), QStringLiteral("Reading your subscriptions..."));
    EXPECT_TRUE(model->isReadingSubscriptions());
    std::shared_ptr<Tarnwick::Test::FakeExchange> exchange;
    ASSERT_TRUE(pumpUntil([&] { return (exchange = resourceManager.takePending()) != nullptr; }));
    EXPECT_EQ(exchange->request().header("Authorization"), "Bearer token");
    exchange->respond(FakeResponse(
        200, page({item("id-2", "Old", "Disabled"), item("id-1", "Dev", "Enabled")})));
    ASSERT_TRUE(pumpUntil([&] { return !model->isReadingSubscriptions(); }));
    EXPECT_EQ(note(), std::nullopt);
    ASSERT_EQ(subscriptionNames(), (QStringList {QStringLiteral("Dev"), QStringLiteral("Old")}));
    auto *dev = model->subscriptions()->itemAt<SubscriptionItemViewModel>(0);
    auto *old = model->subscriptions()->itemAt<SubscriptionItemViewModel>(1);
    EXPECT_TRUE(dev->isEnabled());
    EXPECT_EQ(dev->description(), QStringLiteral("id-1"));
    EXPECT_FALSE(old->isEnabled());
    EXPECT_EQ(old->description(), QStringLiteral("Disabled \u00B7 id-2"));

    // Signing out empties it again.
    model->setSelectedSubscription(dev);
    run(account->signOutAsync());
    EXPECT_EQ(note(), QStringLiteral("Sign in to see your subscriptions."));
    EXPECT_EQ(model->subscriptions()->count(), 0);
    EXPECT_EQ(model->selectedSubscription(), nullptr);
}

TEST_F(MainViewModelListsTest, AnEmptyTenantAndAFailureEachHaveTheirNote)
{
    signInAs();
    resourceManager.enqueue(FakeResponse(200, page({item("id-1", "Dev", "Enabled")})));
    run(model->loadSubscriptionsAsync());
    ASSERT_EQ(subscriptionNames(), QStringList {QStringLiteral("Dev")});

    resourceManager.enqueue(FakeResponse(500, R"({"error":{"code":"Oops","message":"Try later."}})"));
    run(model->loadSubscriptionsAsync());
    EXPECT_EQ(note(), QStringLiteral("Could not read your subscriptions: Azure request failed (500): Oops: Try later."));
    EXPECT_EQ(subscriptionNames(), QStringList {QStringLiteral("Dev")}); // kept as it was
    EXPECT_FALSE(model->isReadingSubscriptions());

    resourceManager.enqueue(FakeResponse(200, page({})));
    run(model->refreshSubscriptionsCommand()->executeAsync());
    EXPECT_EQ(note(), QStringLiteral("No subscriptions in this tenant."));
    EXPECT_TRUE(subscriptionNames().isEmpty());

    // A credential that needs a sign-in gives the sign-in note.
    signIn->signedIn = false;
    run(account->refreshAsync()); // still remembered, so signed in, but the credential fails
    run(model->loadSubscriptionsAsync());
    EXPECT_EQ(note(), QStringLiteral("Sign in to see your subscriptions."));
}

TEST_F(MainViewModelListsTest, ANewerReadSupersedesTheOneStillRunning)
{
    signInAs(false);
    std::shared_ptr<Tarnwick::Test::FakeExchange> first;
    ASSERT_TRUE(pumpUntil([&] { return (first = resourceManager.takePending()) != nullptr; }));

    // F5 while the sign-in's read runs: a second read.
    model->refreshSubscriptionsCommand()->execute();
    EXPECT_FALSE(model->refreshSubscriptionsCommand()->canExecute()); // F5 again does nothing
    std::shared_ptr<Tarnwick::Test::FakeExchange> second;
    ASSERT_TRUE(pumpUntil([&] { return (second = resourceManager.takePending()) != nullptr; }));
    // The first read was cancelled: its end must neither fill the list nor clear the flag.
    first->respond(FakeResponse(200, page({item("a", "First", "Enabled")})));
    ASSERT_TRUE(pumpUntil([&] { return !first->isOpen(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->isReadingSubscriptions());
    EXPECT_EQ(note(), QStringLiteral("Reading your subscriptions..."));

    second->respond(FakeResponse(200, page({item("b", "Second", "Enabled")})));
    ASSERT_TRUE(pumpUntil([&] { return !model->isReadingSubscriptions(); }));
    EXPECT_EQ(subscriptionNames(), QStringList {QStringLiteral("Second")});
    EXPECT_TRUE(pumpUntil([&] { return model->refreshSubscriptionsCommand()->canExecute(); }));
}

TEST_F(MainViewModelListsTest, UsingASubscriptionTypesItsLineInAnOpenTabOnly)
{
    signInAs();
    resourceManager.enqueue(FakeResponse(200, page({item("0a1b2c3d-0000-4000-8000-00000000abcd", "Dev", "Enabled")})));
    run(model->loadSubscriptionsAsync());
    model->setSelectedSubscription(model->subscriptions()->itemAt<SubscriptionItemViewModel>(0));
    EXPECT_FALSE(model->useSubscriptionCommand()->canExecute()); // no tab

    ShellTabViewModel *bash = showOpen(QStringLiteral("Cloud Shell (Bash)"), Shell::ShellKind::Bash);
    EXPECT_TRUE(model->useSubscriptionCommand()->canExecute());
    model->useSubscriptionCommand()->execute();
    ASSERT_TRUE(pumpUntil([&] { return !connections.last()->typed.isEmpty(); }));
    EXPECT_EQ(connections.last()->typed,
        QStringLiteral("az account set --subscription 0a1b2c3d-0000-4000-8000-00000000abcd\r"));
    EXPECT_EQ(model->message(), QStringLiteral("Dev is now the current subscription in Cloud Shell (Bash)."));

    // A tab still opening gets nothing.
    Core::startDetached(model->showAsync(makeTab(QStringLiteral("Cloud Shell (PowerShell)"), nullptr)));
    ASSERT_TRUE(pumpUntil([&] { return model->tabs()->count() == 2; }));
    model->useSubscription();
    EXPECT_EQ(model->message(), QStringLiteral("Wait for Cloud Shell to open, then try again."));
    model->setSelectedTab(bash);
    EXPECT_EQ(connections.last()->typed.count(QLatin1Char('\r')), 1);
}

TEST_F(MainViewModelListsTest, CopyingAnIdNamesTheSubscriptionSelectedWhenAsked)
{
    signInAs();
    resourceManager.enqueue(FakeResponse(200, page({item("id-1", "Dev", "Enabled"), item("id-2", "Prod", "Enabled")})));
    run(model->loadSubscriptionsAsync());
    EXPECT_FALSE(model->copySubscriptionIdCommand()->canExecute());
    model->setSelectedSubscription(model->subscriptions()->itemAt<SubscriptionItemViewModel>(0));
    EXPECT_TRUE(model->copySubscriptionIdCommand()->canExecute());

    windows->copyGate.emplace();
    model->copySubscriptionIdCommand()->execute();
    // The selection moves while the clipboard still takes the text.
    model->setSelectedSubscription(model->subscriptions()->itemAt<SubscriptionItemViewModel>(1));
    windows->copyGate->trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return model->message().has_value(); }));
    EXPECT_EQ(windows->copies, QStringList {QStringLiteral("id-1")});
    EXPECT_EQ(model->message(), QStringLiteral("Copied the id of Dev."));
}

TEST_F(MainViewModelListsTest, AddEditAndRemoveGoThroughTheStoreAndSelect)
{
    EXPECT_TRUE(model->commands()->isEmpty());
    windows->answer = SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandCommand()->executeAsync());
    EXPECT_EQ(windows->headings, QStringList {QStringLiteral("Add command")});
    EXPECT_EQ(windows->existing.last(), std::nullopt);
    EXPECT_TRUE(dialogs->questions.isEmpty());
    ASSERT_EQ(commandLabels(), QStringList {QStringLiteral("Groups")});
    EXPECT_EQ(model->selectedCommand(), commandItem(0));
    EXPECT_EQ(commandItem(0)->detail(), QStringLiteral("az group list"));

    windows->answer = SavedCommand {QString(), QStringLiteral("az account show")};
    run(model->addCommandAsync());
    EXPECT_EQ(commandLabels(), (QStringList {QStringLiteral("az account show"), QStringLiteral("Groups")}));
    EXPECT_EQ(model->selectedCommand()->label(), QStringLiteral("az account show"));
    EXPECT_FALSE(model->selectedCommand()->hasDetail());

    model->setSelectedCommand(commandItem(1));
    windows->answer = SavedCommand {QStringLiteral("All groups"), QStringLiteral("az group list -o table")};
    run(model->editCommandCommand()->executeAsync());
    EXPECT_EQ(windows->existing.last(), (SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")}));
    EXPECT_EQ(commandLabels(), (QStringList {QStringLiteral("All groups"), QStringLiteral("az account show")}));
    EXPECT_EQ(model->selectedCommand()->label(), QStringLiteral("All groups"));

    // Remove asks first; No keeps it.
    dialogs->answer = false;
    run(model->removeCommandCommand()->executeAsync());
    EXPECT_EQ(dialogs->questions.last(), QStringLiteral("Remove All groups?"));
    EXPECT_EQ(dialogs->details.last(), QStringLiteral("The saved command is removed. Nothing else changes."));
    EXPECT_EQ(commandStore->commands().size(), 2);
    dialogs->answer = true;
    run(model->removeCommandCommand()->executeAsync());
    EXPECT_EQ(commandLabels(), QStringList {QStringLiteral("az account show")});
    EXPECT_EQ(model->selectedCommand(), nullptr);
    EXPECT_FALSE(model->removeCommandCommand()->canExecute());
    EXPECT_EQ(Shell::Desktop::CommandStore(commandStore->path()).commands(), commandStore->commands());
}

TEST_F(MainViewModelListsTest, ACommandThatLooksSecretIsSavedOnlyAfterAYes)
{
    windows->answer = SavedCommand {QString(), QStringLiteral("mysql --Password=hunter2")};
    dialogs->answer = false;
    run(model->addCommandAsync());
    EXPECT_EQ(dialogs->questions, QStringList {QStringLiteral("Save a command that may hold a secret?")});
    EXPECT_EQ(dialogs->details.last(), QStringLiteral("This command looks as if it holds a password, key or token. "
                                                      "Saved commands are kept as plain text in the Tarnwick folder."));
    EXPECT_TRUE(model->commands()->isEmpty());
    EXPECT_FALSE(QFile::exists(commandStore->path()));

    dialogs->answer = true;
    run(model->addCommandAsync());
    EXPECT_EQ(commandLabels(), QStringList {QStringLiteral("mysql --Password=hunter2")});

    windows->answer.reset(); // cancelled
    run(model->addCommandAsync());
    EXPECT_EQ(dialogs->questions.size(), 2);
    EXPECT_EQ(model->commands()->count(), 1);
}

TEST_F(MainViewModelListsTest, AFailedWriteShowsInErrorAndLeavesTheList)
{
    windows->answer = SavedCommand {QString(), QStringLiteral("ls")};
    run(model->addCommandAsync());
    CommandItemViewModel *selected = model->selectedCommand();
    // A folder in the file's place makes the write fail.
    ASSERT_TRUE(QFile::remove(commandStore->path()));
    ASSERT_TRUE(QDir().mkpath(commandStore->path() + QStringLiteral("/x")));
    windows->answer = SavedCommand {QString(), QStringLiteral("pwd")};
    run(model->addCommandAsync());
    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("Could not save the commands: Could not replace")))
        << model->error()->toStdString();
    EXPECT_EQ(commandLabels(), QStringList {QStringLiteral("ls")});
    EXPECT_EQ(model->selectedCommand(), selected);

    ASSERT_TRUE(QDir(commandStore->path()).removeRecursively());
    run(model->addCommandAsync());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(commandLabels(), (QStringList {QStringLiteral("ls"), QStringLiteral("pwd")}));
}

TEST_F(MainViewModelListsTest, PasteTypesTheCommandAndRunAddsEnter)
{
    windows->answer = SavedCommand {QString(), QStringLiteral("echo hi")};
    run(model->addCommandAsync());
    EXPECT_FALSE(model->pasteCommandCommand()->canExecute());
    showOpen(QStringLiteral("Terminal (bash)"));
    ASSERT_TRUE(model->pasteCommandCommand()->canExecute());
    model->pasteCommandCommand()->execute();
    ASSERT_TRUE(pumpUntil([&] { return connections.last()->typed == QStringLiteral("echo hi"); }));
    model->runCommandCommand()->execute();
    ASSERT_TRUE(pumpUntil([&] { return connections.last()->typed == QStringLiteral("echo hiecho hi\r"); }));

    connections.last()->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return model->selectedTab()->hasEnded(); }));
    model->runCommand();
    EXPECT_EQ(model->message(), QStringLiteral("This tab's shell has closed. Open Cloud Shell again."));
}

TEST_F(MainViewModelListsTest, TheAssistantIsToldWhatTheWindowShows)
{
    Assistant::AssistantContext context = model->assistantContext();
    EXPECT_EQ(context.tool, QStringLiteral("Tarnwick Shell"));
    EXPECT_EQ(context.platform, QStringLiteral("Azure"));
    EXPECT_EQ(context.dialect, QStringLiteral("Azure CLI"));
    EXPECT_EQ(context.signedInAs, std::nullopt);
    EXPECT_EQ(context.selection, std::nullopt);
    EXPECT_EQ(context.output, std::nullopt);
    EXPECT_EQ(context.objects, std::nullopt);

    signInAs();
    resourceManager.enqueue(FakeResponse(200, page({item("id-1", "Dev", "Enabled"), item("id-2", "Old", "Disabled")})));
    run(model->loadSubscriptionsAsync());
    windows->answer = SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandAsync());
    ShellTabViewModel *tab = showOpen(QStringLiteral("Cloud Shell (PowerShell)"), Shell::ShellKind::PowerShell);
    tab->tab()->screen()->feed(u"PS /home/ada> Get-Date\r\nMonday\r\nPS /home/ada> ");

    context = model->assistantContext();
    EXPECT_EQ(context.dialect, QStringLiteral("PowerShell, with Azure CLI and the Az module"));
    EXPECT_EQ(context.signedInAs, QStringLiteral("ada@example.com"));
    EXPECT_EQ(context.selection, QStringLiteral("Cloud Shell (PowerShell), open"));
    EXPECT_EQ(context.output, QStringLiteral("PS /home/ada> Get-Date\nMonday\nPS /home/ada>"));
    EXPECT_EQ(context.objects, QStringLiteral("Subscriptions:\n- Dev (id-1, Enabled)\n- Old (id-2, Disabled)\n"
                                              "Saved commands:\n- Groups: az group list"));
    EXPECT_EQ(context.server, std::nullopt);
    EXPECT_EQ(context.rules, std::nullopt);

    connections.last()->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return tab->hasEnded(); }));
    EXPECT_EQ(model->assistantContext().selection, QStringLiteral("Cloud Shell (PowerShell), closed"));

    EXPECT_FALSE(model->showAssistant());
    model->toggleAssistantCommand()->execute();
    EXPECT_TRUE(model->showAssistant());
}

} // namespace
