#include "AppFixture.h"

#include <Tarnwick.Shell.Desktop/assistant/ShellActions.h>
#include <support/FakeAnthropic.h>

#include <shell/tab/ShellTab.h>
#include <shell/terminal/TerminalScreen.h>

#include <QFile>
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

TEST_F(ShellActionsTest, HiddenCharactersAreRefusedByCodePointAndNothingIsTyped)
{
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    struct Case {
        const char *escaped; // as the model writes it in JSON
        const char *name;
    };
    const Case cases[] = {
        {R"(\u202e)", "U+202E"}, // right-to-left override: "echo <U+202E>gnp.exe" shows as "echo exe.png"
        {R"(\u2066)", "U+2066"}, // left-to-right isolate
        {R"(\u2069)", "U+2069"}, // pop directional isolate
        {R"(\u200b)", "U+200B"}, // zero width space
        {R"(\udb40\udc01)", "U+E0001"}, // language tag, beyond U+FFFF
        {R"(\udb40\udc7f)", "U+E007F"}, // cancel tag
        {R"(\ud834\udd73)", "U+1D173"}, // musical symbol begin beam
        {R"(\ud834\udd7a)", "U+1D17A"},
    };
    for (const Case &c : cases) {
        const QString command = QStringLiteral("echo hidden-%1x").arg(QLatin1String(c.escaped));
        for (const char *tool : {"run_command", "paste_command", "save_command"}) {
            const QString result
                = call(tool, QStringLiteral(R"({"command":"%1","waitSeconds":1})").arg(command));
            EXPECT_TRUE(result.startsWith(QStringLiteral("The command holds a line break or another control or "
                                                         "invisible character (%1).")
                                              .arg(QLatin1String(c.name))))
                << tool << " " << c.name << ": " << result.toStdString();
        }
        EXPECT_TRUE(call("save_command", QStringLiteral(R"({"name":"n%1","command":"echo x y"})").arg(c.escaped))
                        .startsWith("The name holds"))
            << c.name;
        const QString used = call("use_subscription", QStringLiteral(R"({"subscription":"Dev%1"})").arg(c.escaped));
        EXPECT_TRUE(used.startsWith("The subscription's name or id holds")) << c.name << ": " << used.toStdString();
    }
    // Ordinary characters beyond U+FFFF are not hidden.
    EXPECT_EQ(call("save_command", R"({"command":"echo \ud83d\ude00 done"})"), "Saved echo \U0001F600 done in the saved commands.");
    EXPECT_EQ(model->commands()->count(), 1);
    EXPECT_FALSE(screenOf(tab).contains("hidden-"));

    // The joiners are ordinary writing: a woman-technologist emoji sequence, a Persian word.
    struct Joined {
        const char *escaped; // as the model writes it in JSON
        const char *text;
    };
    const Joined joined[] = {
        {R"(git commit -m \"\ud83d\udc69\u200d\ud83d\udcbb fix\")", "git commit -m \"\U0001F469\u200D\U0001F4BB fix\""},
        {R"(echo '\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645')",
            "echo '\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645'"},
    };
    for (const Joined &j : joined) {
        const char *escaped = j.escaped;
        const QString command = QString::fromUtf8(j.text);
        ASSERT_TRUE(command.contains(QChar(0x200C)) || command.contains(QChar(0x200D))) << escaped;
        EXPECT_EQ(call("save_command", QStringLiteral(R"({"command":"%1"})").arg(QLatin1String(escaped))),
            QStringLiteral("Saved %1 in the saved commands.").arg(command))
            << escaped;
        EXPECT_EQ(call("paste_command", QStringLiteral(R"({"command":"%1"})").arg(QLatin1String(escaped))),
            "Pasted into Terminal (sh), not run. The user can press Enter to run it.")
            << escaped;
        // Shown at the prompt, then dropped with Ctrl+C (an erase would leave half of a wide emoji).
        ASSERT_TRUE(pumpUntil([&] { return !ShellActions::atPrompt(*tab->tab()->screen()); }));
        tab->tab()->input(QStringLiteral("\x03"));
        ASSERT_TRUE(pumpUntil([&] { return ShellActions::atPrompt(*tab->tab()->screen()); }));
    }
    EXPECT_EQ(model->commands()->count(), 3);
    // Run, the joiner reaches the shell as it was given.
    const QString ran = call("run_command",
        QStringLiteral(R"({"command":"printf '%s' 'a\u200cb' | od -An -tx1","waitSeconds":20})"));
    EXPECT_TRUE(ran.endsWith("61 e2 80 8c 62")) << ran.toStdString();
}

TEST_F(ShellActionsTest, ArgumentsThatRepeatAMemberAreRefusedAndNothingIsTyped)
{
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    const char *const calls[][2] = {
        {"run_command", R"j({"command":"echo first-$((1))","command":"echo second one","waitSeconds":1})j"},
        {"paste_command", R"({"command":"echo first-paste","command":"echo second paste"})"},
        {"save_command", R"({"name":"a","command":"echo first-save","name":"b"})"},
        {"read_output", R"({"lines":1,"lines":400})"},
        // The same name however it is escaped.
        {"run_command", R"({"command":"echo first-escaped","\u0063ommand":"echo second"})"},
    };
    for (const auto &c : calls) {
        const QString result = call(c[0], c[1]);
        EXPECT_TRUE(result.startsWith("The arguments give ") && result.contains("more than once"))
            << c[0] << ": " << result.toStdString();
    }
    EXPECT_EQ(model->commands()->count(), 0);
    EXPECT_FALSE(screenOf(tab).contains("first-"));
    EXPECT_FALSE(screenOf(tab).contains("second"));
    EXPECT_EQ(call("Nope", R"({"a":1,"a":2})"), "There is no action called Nope.");
}

TEST_F(ShellActionsTest, PasteCommandTypesNothingIntoARunningProgram)
{
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    tab->tab()->input(QStringLiteral("printf 'Delete everything? [y/N] '; read answer; echo \"answer=[$answer]\"\r"));
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).endsWith("[y/N]"); }));

    const QString result = call("paste_command", R"({"command":"y"})");
    EXPECT_TRUE(result.startsWith("Terminal (sh) is busy: it is not at an empty shell prompt, so nothing was pasted."))
        << result.toStdString();
    // Enter from the user: the program gets an empty answer, not the pasted y.
    tab->tab()->input(QStringLiteral("\r"));
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).contains(QRegularExpression("\\nanswer=\\[")); }));
    EXPECT_TRUE(screenOf(tab).contains("answer=[]")) << screenOf(tab).toStdString();

    // Back at the prompt, it pastes.
    ASSERT_TRUE(pumpUntil([&] { return ShellActions::atPrompt(*tab->tab()->screen()); }));
    EXPECT_EQ(call("paste_command", R"({"command":"echo now"})"),
        "Pasted into Terminal (sh), not run. The user can press Enter to run it.");
}

TEST_F(ShellActionsTest, AShellWithAThemedPromptTakesAPasteAndARun)
{
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    tab->tab()->input(QString::fromUtf8("PS1='READY \u276F '\r"));
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).endsWith(QString::fromUtf8("\nREADY \u276F")); }));

    EXPECT_EQ(call("paste_command", R"({"command":"echo pasted"})"),
        "Pasted into Terminal (sh), not run. The user can press Enter to run it.");
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).endsWith(QString::fromUtf8("READY \u276F echo pasted")); }));
    tab->tab()->input(QStringLiteral("\x15"));
    ASSERT_TRUE(pumpUntil([&] { return ShellActions::atPrompt(*tab->tab()->screen()); }));

    const QString ran = call("run_command", R"j({"command":"echo themed-$((6*7))","waitSeconds":20})j");
    EXPECT_TRUE(ran.endsWith("themed-42")) << ran.toStdString();
}

TEST_F(ShellActionsTest, RunCommandAndUseSubscriptionOnAFullScrollbackHandBackTheOutput)
{
    ShellTabViewModel *tab = openLocal();
    ASSERT_TRUE(tab);
    auto &screen = *tab->tab()->screen();
    // More lines than the tab's 3000 lines of scrollback hold.
    tab->tab()->input(QStringLiteral("seq 1 5000\r"));
    ASSERT_TRUE(pumpUntil([&] { return screenOf(tab).contains("\n5000\n") && ShellActions::atPrompt(screen); }));

    // A wait that ends early only by seeing the output settle at a new prompt.
    const QString result = call("run_command", R"j({"command":"echo after-$((2+3))","waitSeconds":60})j");
    EXPECT_TRUE(result.contains("echo after-$((2+3))")) << result.toStdString();
    EXPECT_TRUE(result.endsWith("\nafter-5")) << result.toStdString();

    // The same wait behind use_subscription; this shell has no az to run.
    signIn->signedIn = true;
    signIn->remembered = Core::SignInAccount {QStringLiteral("ada@example.com"), QStringLiteral("t1")};
    resourceManager.setHandler([](const std::shared_ptr<FakeExchange> &exchange) {
        exchange->respond(FakeResponse(200,
            R"({"value":[{"subscriptionId":"0a1b2c3d-0000-4000-8000-00000000abcd","displayName":"Dev","state":"Enabled"}]})"));
    });
    run(account->refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return model->subscriptions()->count() == 1 && !model->isReadingSubscriptions(); }));
    const QString used = call("use_subscription", R"({"subscription":"dev"})");
    EXPECT_TRUE(used.contains("az account set --subscription 0a1b2c3d-0000-4000-8000-00000000abcd")) << used.toStdString();
    EXPECT_TRUE(used.contains("az: not found")) << used.toStdString();
}

TEST_F(ShellActionsTest, SaveCommandAsksBeforeSavingWhatLooksLikeASecret)
{
    const char *secret = R"({"name":"Databases","command":"mysql -u admin --password=hunter2 -e 'show databases'"})";
    dialogs->answer = false;
    EXPECT_EQ(call("save_command", secret),
        "Not saved: the user said no to saving a command that looks as if it holds a password, key or token.");
    EXPECT_EQ(dialogs->questions, QStringList({"Save a command that may hold a secret?"}));
    EXPECT_EQ(dialogs->details, QStringList({"This command looks as if it holds a password, key or token. Saved "
                                              "commands are kept as plain text in the Tarnwick folder."}));
    EXPECT_EQ(model->commands()->count(), 0);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("shell-desktop.json"))));

    dialogs->answer = true;
    EXPECT_EQ(call("save_command", secret), "Saved Databases in the saved commands.");
    EXPECT_EQ(dialogs->questions.size(), 2);
    EXPECT_EQ(model->commands()->count(), 1);
    // Nothing secret-looking: no question.
    EXPECT_EQ(call("save_command", R"({"command":"az group list"})"), "Saved az group list in the saved commands.");
    EXPECT_EQ(dialogs->questions.size(), 2);
}

// The row the cursor is on, as a shell or a program leaves it, and whether the tools may type there.
TEST(ShellActionsTools, ThePromptTestKnowsClassicAndThemedPromptEndsAndNothingElse)
{
    struct Case {
        const char *fed; // ends with the cursor where the program leaves it
        bool atPrompt;
    };
    const Case cases[] = {
        {"ada@host:~$ ", true},
        {"PS /home/ada> ", true},
        {"root@host:/# ", true},
        {"host% ", true},
        {"Password:", true}, // the classic colon, as the rule has always had it
        {"READY \u276F ", true},
        {"~/src \u279C ", true},
        {"~ \u2192 ", true},
        {"\u03BB ", true},
        {"ada \u00BB ", true},
        {"\u203A", true},
        {"~/src \u276F", true},
        // Text after the cursor: a right-hand prompt, or a command the cursor was moved back into.
        {"\u276F \x1b[40G~/src main\x1b[3G", false},
        {"$ ls -l\x1b[3G", false},
        // A question or a command typed but not sent.
        {"Continue? ", false},
        {"Delete everything? [y/N] ", false},
        {"ada@host:~$ git status", false},
        {"READY \u276F ls", false},
        {"", false},
    };
    for (const Case &c : cases) {
        Shell::Terminal::TerminalScreen screen(80, 5, 100);
        screen.feed(QStringLiteral("earlier output\r\n") + QString::fromUtf8(c.fed));
        EXPECT_EQ(ShellActions::atPrompt(screen), c.atPrompt) << c.fed;
    }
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
