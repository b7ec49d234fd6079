#include "shell/commands/SavedCommand.h"
#include "shell/commands/SavedCommands.h"
#include "shell/local/LocalShellConnection.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/ScreenTestSupport.h"
#include "shell/terminal/TerminalScreen.h"
#include "support/EnvironmentGuard.h"
#include "support/EventLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick::Shell;
using Tarnwick::Shell::Terminal::Test::screenText;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

const QString oneLine
    = QStringLiteral("A saved command is one line. Join the steps with && in bash or ; in PowerShell.");
const QString controls = QStringLiteral("A saved command cannot hold control characters.");

TEST(SavedCommandTest, LabelEqualityAndPrintedForm)
{
    EXPECT_EQ((SavedCommand {QStringLiteral("  "), QStringLiteral(" ls ")}).label(), QStringLiteral(" ls "));
    EXPECT_EQ((SavedCommand {QStringLiteral("  x "), QStringLiteral("ls")}).label(), QStringLiteral("x"));
    EXPECT_EQ((SavedCommand {QStringLiteral("a"), QStringLiteral("ls")}), (SavedCommand {QStringLiteral("a"), QStringLiteral("ls")}));
    EXPECT_NE((SavedCommand {QStringLiteral("a"), QStringLiteral("ls")}), (SavedCommand {QStringLiteral("A"), QStringLiteral("ls")}));
    EXPECT_EQ((SavedCommand {QString(), QStringLiteral("ls")}).toString(),
        QStringLiteral("SavedCommand { Name = , Command = ls, Label = ls }"));
}

TEST(SavedCommandsTest, ProblemTriesTheRulesInOrderOnTheTrimmedText)
{
    const QString max(4000, QLatin1Char('x'));
    const struct {
        QString command;
        std::optional<QString> problem;
    } cases[] = {
        {QString(), QStringLiteral("Type the command.")},
        {QStringLiteral(" \r\n \n "), QStringLiteral("Type the command.")},
        {QStringLiteral("ls\nrm -rf x"), oneLine},
        {QStringLiteral("a\rb"), oneLine},
        {QStringLiteral("  ") + max + QStringLiteral("\n"), std::nullopt},
        {max + QLatin1Char('y'), QStringLiteral("A saved command can be up to 4,000 characters.")},
        {QStringLiteral("az group list --output table"), std::nullopt},
        {QStringLiteral("printf 'a\tb'"), std::nullopt},
        // Typed as keys, an escape or a C1 control would drive the terminal, not the shell.
        {QStringLiteral("echo \x1b[2J"), controls},
        {QStringLiteral("echo a") + QChar(0x7F), controls},
        {QStringLiteral("echo ") + QChar(0x9B) + QStringLiteral("2J"), controls},
        {QStringLiteral("echo \x03 x"), controls},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SavedCommands::problem(c.command), c.problem) << c.command.toStdString();
}

TEST(SavedCommandsTest, UseSubscriptionQuotesAnythingButAnId)
{
    EXPECT_EQ(SavedCommands::useSubscription(ShellKind::Bash, QStringLiteral(" 0A1B2C3D-0000-4000-8000-00000000ABCD ")),
        QStringLiteral("az account set --subscription 0A1B2C3D-0000-4000-8000-00000000ABCD"));
    EXPECT_EQ(SavedCommands::useSubscription(std::nullopt, QStringLiteral("My \"Dev\" $env")),
        QStringLiteral("az account set --subscription \"My Dev env\""));
    EXPECT_EQ(SavedCommands::useSubscription(ShellKind::PowerShell, QStringLiteral("Prod `x\\")),
        QStringLiteral("az account set --subscription \"Prod x\"; Set-AzContext -Subscription \"Prod x\" | Out-Null"));
    EXPECT_EQ(SavedCommands::useSubscription(ShellKind::PowerShell, QStringLiteral("0a1b2c3d-0000-4000-8000-00000000abcd")),
        QStringLiteral("az account set --subscription 0a1b2c3d-0000-4000-8000-00000000abcd; Set-AzContext "
                       "-Subscription 0a1b2c3d-0000-4000-8000-00000000abcd | Out-Null"));
}

TEST(SavedCommandsTest, UseSubscriptionAlsoDropsControlsAndTypographicQuotes)
{
    // PowerShell ends a quoted string at a typographic quote; a line feed or escape would be a key.
    QString name = QStringLiteral("a") + QChar(0x201C) + QStringLiteral("; rm x ") + QChar(0x2018) + QChar(0x201F)
        + QStringLiteral("b\n\x1b c") + QChar(0x85);
    EXPECT_EQ(SavedCommands::useSubscription(ShellKind::PowerShell, name),
        QStringLiteral("az account set --subscription \"a; rm x b c\"; Set-AzContext -Subscription \"a; rm x b c\" | "
                       "Out-Null"));
    EXPECT_EQ(SavedCommands::useSubscription(ShellKind::PowerShell, QStringLiteral("Dev!!")),
        QStringLiteral("az account set --subscription \"Dev\"; Set-AzContext -Subscription \"Dev\" | Out-Null"));
}

TEST(SavedCommandsTest, UseSubscriptionTypedIntoInteractiveBashRepeatsNoEarlierCommand)
{
    // Interactive bash replaces !! with the previous line even inside double quotes.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Tarnwick::Test::EnvironmentGuard environment;
    environment.set("HOME", home.path().toUtf8());
    ShellTab tab(QStringLiteral("t"),
        [](int columns, int rows, OutputWriter output, StatusWriter,
            std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
            co_return LocalShellConnection::start(columns, rows, std::move(output), QStringLiteral("/bin/bash"),
                QStringList {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
        },
        200, 32);
    run(tab.openAsync());
    const auto shows = [&](const QString &part) {
        return pumpUntil([&] { return screenText(*tab.screen()).contains(part); });
    };
    tab.input(QStringLiteral("az() { printf '[%s]' \"$@\"; echo; }; echo ran-$((40+2))\r"));
    ASSERT_TRUE(shows(QStringLiteral("ran-42"))) << screenText(*tab.screen()).toStdString();
    tab.input(SavedCommands::useSubscription(ShellKind::Bash, QStringLiteral("Dev !! Ops!")) + QLatin1Char('\r'));
    tab.input(QStringLiteral("echo done-$((1+1))\r"));
    ASSERT_TRUE(shows(QStringLiteral("done-2"))) << screenText(*tab.screen()).toStdString();
    const QString text = screenText(*tab.screen());
    EXPECT_TRUE(text.contains(QStringLiteral("[account][set][--subscription][Dev  Ops]"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("ran-42")), 1) << text.toStdString();
    run(tab.disposeAsync());
}

TEST(SavedCommandsTest, SecretWordsMatchAnywhereIgnoringCase)
{
    const auto &words = SavedCommands::secretWords();
    EXPECT_TRUE(words.match(QStringLiteral("curl -H ApiKey=1")).hasMatch());
    EXPECT_TRUE(words.match(QStringLiteral("mysql --PASSWORD x")).hasMatch());
    EXPECT_TRUE(words.match(QStringLiteral("az storage container generate-sas")).hasMatch());
    EXPECT_TRUE(words.match(QStringLiteral("https://x/?sig=abc")).hasMatch());
    EXPECT_FALSE(words.match(QStringLiteral("gpg --verify signature")).hasMatch());
    EXPECT_FALSE(words.match(QStringLiteral("az group list")).hasMatch());
}

} // namespace
