#include "AppFixture.h"

#include <Tarnwick.Shell.Desktop/assistant/ShellActions.h>
#include <support/FakeAnthropic.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace Tarnwick::Test {

using Shell::Desktop::ShellActions;

namespace {

class ShellActionsTest : public MainViewModelTest {
protected:
    // A real local shell (sh) in a real pseudo terminal, waiting at its prompt.
    ShellTabViewModel *openLocal()
    {
        qputenv("SHELL", "/bin/sh");
        run(model->openLocalCommand()->executeAsync());
        ShellTabViewModel *tab = model->selectedTab();
        EXPECT_TRUE(tab && pumpUntil([&] { return tab->isOpen() && ShellActions::atPrompt(*tab->tab()->screen()); }));
        return tab;
    }

    QString call(const QString &name, const QString &arguments)
    {
        return run(ShellActions::runAsync(model.get(), services, {QStringLiteral("id"), name, arguments}, {}));
    }

    static QString screenOf(ShellTabViewModel *tab) { return ShellActions::screenText(*tab->tab()->screen(), 400); }
};

} // namespace

TEST_F(ShellActionsTest, RunCommandWaitsForRunThenTypesIntoTheShellAndHandsItsOutputBack)
{
    FakeAnthropic fake;
    fake.setUp(services->assistant()->settingsStore(), services->assistant()->secrets().store());
    auto *assistant = model->assistant();
    assistant->refresh();
    ASSERT_TRUE(assistant->isSetUp());
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);

    fake.answer(FakeAnthropic::callBody("I will run it.",
        {{"c1", "run_command", R"j({"command":"echo tarnwick-$((6*7))","waitSeconds":20})j"}}));
    fake.answer(FakeAnthropic::textBody({"It printed tarnwick-42."}));
    assistant->setInput("What does it print?");
    assistant->send();
    ASSERT_TRUE(pumpUntil([&] { return assistant->pending() != nullptr; }));
    // The context told the model about the tab on show.
    EXPECT_TRUE(QJsonDocument(fake.bodies[0]).toJson().contains("Terminal (sh), open"));
    EXPECT_FALSE(screenOf(tab).contains("tarnwick-"));

    assistant->pending()->run();
    ASSERT_TRUE(pumpUntil([&] { return !assistant->isBusy(); }, 60000));
    EXPECT_EQ(assistant->error(), std::nullopt);
    auto *action = assistant->messageAt(1);
    ASSERT_TRUE(action->result());
    // The prompt row with the typed command, then the output; not the new prompt.
    EXPECT_TRUE(action->result()->contains("echo tarnwick-$((6*7))")) << action->result()->toStdString();
    EXPECT_TRUE(action->result()->endsWith("tarnwick-42")) << action->result()->toStdString();
    ASSERT_EQ(fake.bodies.size(), 2);
    EXPECT_EQ(toolResults(fake.bodies[1]), *action->result());
    EXPECT_EQ(assistant->messageAt(2)->text(), "It printed tarnwick-42.");
}

TEST_F(ShellActionsTest, ReadPasteAndRefusals)
{
    // Without a tab.
    EXPECT_EQ(call("run_command", R"({"command":"ls"})"), "No tab is open. Use open_shell first.");
    EXPECT_EQ(call("read_output", "{}"), "No tab is open. Use open_shell first.");
    EXPECT_EQ(call("run_command", "[1]"), "Give the command to run.");
    EXPECT_EQ(call("run_command", R"({"command":"  "})"), "Give the command to run.");
    EXPECT_EQ(call("Run_command", "{}"), "There is no action called Run_command.");
    EXPECT_EQ(call("open_shell", R"({"shell":"zsh"})"), "Give the shell to open: bash, pwsh or local.");
    EXPECT_EQ(call("use_subscription", "{}"), "Give the subscription's name or id.");
    EXPECT_THROW(call("read_output", "{nope"), Core::Error);

    // A line break or another control character is refused before anything is typed.
    for (const char *arguments : {R"({"command":"ls\nrm -rf ~"})", R"({"command":"ls\u0003"})",
             R"({"command":"ls\u2028x"})", R"({"command":"a\tb"})"}) {
        for (const char *tool : {"run_command", "paste_command", "save_command"})
            EXPECT_TRUE(call(tool, arguments).startsWith("The command holds a line break")) << tool << arguments;
    }

    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    EXPECT_EQ(call("paste_command", R"({"command":"  echo pasted-text  "})"),
        "Pasted into Terminal (sh), not run. The user can press Enter to run it.");
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).contains("echo pasted-text"); }));
    tab->tab()->input(QStringLiteral("\x15")); // clears the pasted line
    ASSERT_TRUE(pumpUntil([&] { return !screenOf(tab).contains("echo pasted-text"); }));

    tab->tab()->input(QStringLiteral("echo one; echo two\r"));
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).contains("two\n"); }));
    const QString two = call("read_output", R"({"lines":2})");
    EXPECT_TRUE(two.startsWith("two\n")) << two.toStdString();
    EXPECT_EQ(call("read_output", R"({"lines":0})").count('\n'), 0);

    // A busy shell gets nothing typed.
    tab->tab()->input(QStringLiteral("sleep 30\r"));
    ASSERT_TRUE(pumpUntil([&] { return !ShellActions::atPrompt(*tab->tab()->screen()); }));
    EXPECT_EQ(call("run_command", R"({"command":"echo late","waitSeconds":0})"),
        "The shell is still busy with the last command after 1 seconds. Wait for it to finish, or stop it, then "
        "try again; read_output shows the tab.");
    EXPECT_FALSE(screenOf(tab).contains("echo late"));
}

TEST_F(ShellActionsTest, SaveCommandSavesAndReloadsTheList)
{
    EXPECT_EQ(call("save_command", R"({"name":" Groups ","command":" az group list "})"),
        "Saved Groups in the saved commands.");
    EXPECT_EQ(call("save_command", R"({"command":"az account show"})"), "Saved az account show in the saved commands.");
    EXPECT_EQ(model->commands()->count(), 2);
    EXPECT_EQ(commandStore->commands().size(), 2);
    // One the store would drop when it next reads its file.
    const QString tooLong = QStringLiteral(R"({"command":"%1"})").arg(QString(5000, u'x'));
    EXPECT_TRUE(call("save_command", tooLong).startsWith("Not saved: "));
    EXPECT_EQ(model->commands()->count(), 2);
    EXPECT_EQ(call("save_command", "{}"), "Give the command to save.");
}

TEST(ShellActionsTools, TheSevenToolsInOrder)
{
    QStringList names;
    for (const auto &tool : *ShellActions::tools())
        names << tool.name;
    EXPECT_EQ(names, QStringList({"run_command", "read_output", "paste_command", "list_subscriptions",
                         "use_subscription", "open_shell", "save_command"}));
    for (const auto &tool : *ShellActions::tools())
        EXPECT_TRUE(QJsonDocument::fromJson(tool.parameters.toUtf8()).isObject()) << tool.name.toStdString();
    EXPECT_TRUE((*ShellActions::tools())[0].changes);
    EXPECT_FALSE((*ShellActions::tools())[1].changes);
}

} // namespace Tarnwick::Test
