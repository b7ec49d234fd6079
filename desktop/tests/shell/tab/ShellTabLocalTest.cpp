#include "shell/local/LocalShellConnection.h"
#include "shell/local/ProcessTestSupport.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/ScreenTestSupport.h"
#include "shell/terminal/TerminalScreen.h"
#include "support/EnvironmentGuard.h"
#include "support/EventLoop.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace Tarnwick::Shell;
using Tarnwick::Shell::Test::pidAfter;
using Tarnwick::Test::processIsGone;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

using Tarnwick::Shell::Terminal::Test::screenText;

// The local opener: a real shell under a real pseudo terminal.
ShellOpener localOpener(QString file, QStringList arguments)
{
    return [file, arguments](int columns, int rows, OutputWriter output, StatusWriter,
               std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
        co_return LocalShellConnection::start(columns, rows, std::move(output), file, arguments);
    };
}

bool screenShows(ShellTab &tab, const QString &part)
{
    return pumpUntil([&] { return screenText(*tab.screen()).contains(part); });
}

} // namespace

TEST(ShellTabLocal, ARealShellSeesTheTerminalItsTabDescribes)
{
    QTemporaryDir home;
    Tarnwick::Test::EnvironmentGuard environment;
    environment.set("HOME", home.path().toUtf8());
    ShellTab tab(QStringLiteral("Terminal (sh)"), localOpener(QStringLiteral("/bin/sh"), {}), 120, 32);
    run(tab.openAsync());
    tab.input(QStringLiteral("stty size; echo \"$TERM\"; pwd\r"));
    EXPECT_TRUE(screenShows(tab, QStringLiteral("32 120"))) << screenText(*tab.screen()).toStdString();
    EXPECT_TRUE(screenShows(tab, QStringLiteral("xterm-256color"))) << screenText(*tab.screen()).toStdString();
    EXPECT_TRUE(screenShows(tab, home.path())) << screenText(*tab.screen()).toStdString();
    tab.resize(100, 30);
    tab.input(QStringLiteral("stty size\r"));
    EXPECT_TRUE(screenShows(tab, QStringLiteral("30 100"))) << screenText(*tab.screen()).toStdString();

    int closeRequests = 0;
    QObject::connect(&tab, &ShellTab::closeRequested, [&] { ++closeRequests; });
    tab.input(QStringLiteral("exit\r"));
    ASSERT_TRUE(pumpUntil([&] { return tab.state() == ShellTab::Ended; }));
    EXPECT_TRUE(
        screenText(*tab.screen()).contains(QStringLiteral("The shell closed. Press any key to close this tab.")));
    tab.input(QStringLiteral("x"));
    EXPECT_EQ(closeRequests, 1);
    run(tab.disposeAsync());
}

TEST(ShellTabLocal, PastesAndRepliesReachTheShellByteForByte)
{
    // The shell reads raw bytes and prints them in hexadecimal.
    const QString script
        = QStringLiteral("stty raw -echo; printf '\\033[6n'; head -c 6 | od -An -tx1; echo; "
                         "head -c 5 | od -An -tx1; echo; printf '\\033[?2004h'; head -c 14 | od -An -tx1; echo done");
    ShellTab tab(QStringLiteral("t"), localOpener(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), 120, 32);
    run(tab.openAsync());
    // The cursor-position request is answered without any typing.
    EXPECT_TRUE(screenShows(tab, QStringLiteral("1b 5b 31 3b 31 52"))) << screenText(*tab.screen()).toStdString();
    tab.paste(QStringLiteral("a\r\nb\nc"));
    EXPECT_TRUE(screenShows(tab, QStringLiteral("61 0d 62 0d 63"))) << screenText(*tab.screen()).toStdString();
    ASSERT_TRUE(pumpUntil([&] { return tab.screen()->bracketedPaste(); }));
    tab.paste(QStringLiteral("ab"));
    EXPECT_TRUE(screenShows(tab, QStringLiteral("1b 5b 32 30 30 7e 61 62 1b 5b 32 30 31 7e")))
        << screenText(*tab.screen()).toStdString();
    run(tab.disposeAsync());
}

TEST(ShellTabLocal, DisposingATabWhoseShellIgnoresTheHangUpEndsTheShell)
{
    ShellTab tab(QStringLiteral("t"),
        localOpener(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
                QStringLiteral("trap '' HUP; echo \"pid=$$.\"; "
                               "while :; do sleep 1; done")}),
        80, 24);
    run(tab.openAsync());
    ASSERT_TRUE(screenShows(tab, QStringLiteral(".")));
    const pid_t pid = pidAfter(screenText(*tab.screen()), QStringLiteral("pid="));
    ASSERT_GT(pid, 0);
    run(tab.disposeAsync());
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_FALSE(screenText(*tab.screen()).contains(QStringLiteral("The shell closed")));
}

TEST(ShellTabLocal, PastesThatProgramsNeverReadHoldNoPoolThreadAndClosingTheTabsFinishes)
{
    // As many tabs as the shared pool has threads, each with a paste its program never reads.
    auto *pool = QThreadPool::globalInstance();
    std::vector<std::unique_ptr<ShellTab>> tabs;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        tabs.push_back(std::make_unique<ShellTab>(QStringLiteral("t"),
            localOpener(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 1000")}), 80,
            24));
        run(tabs.back()->openAsync());
        tabs.back()->paste(QStringLiteral("x\n").repeated(128 * 1024));
    }
    // The terminal echoing the first lines shows each write under way; it cannot finish.
    for (auto &tab : tabs)
        ASSERT_TRUE(screenShows(*tab, QStringLiteral("x\nx")));

    std::atomic<bool> ran {false};
    pool->start([&ran] { ran = true; });
    EXPECT_TRUE(pumpUntil([&] { return ran.load(); }));

    int closed = 0;
    std::vector<QCoro::Task<void>> closing;
    for (auto &tab : tabs)
        closing.push_back([](ShellTab &tab, int &closed) -> QCoro::Task<void> {
            co_await tab.disposeAsync();
            ++closed;
        }(*tab, closed));
    EXPECT_TRUE(pumpUntil([&] { return closed == static_cast<int>(tabs.size()); }));
}

TEST(ShellTabLocal, ClosingATabEndsEveryProcessOfItsSessionAndNoOther)
{
    const QString bash = QStringLiteral("/bin/bash");
    const QStringList interactive {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")};
    struct Case {
        const char *name;
        QString file;
        QStringList arguments;
        QString typed; // the quotes keep the typed line, which the terminal echoes, from matching "pid="
    };
    const std::vector<Case> cases = {
        {"foreground program that ignores the hang-up", bash, interactive,
            QStringLiteral("sh -c 'trap \"\" HUP; echo \"pid\"=\"$$.\"; exec sleep 1000'\r")},
        {"background job of a shell that ignores the hang-up", bash, interactive,
            QStringLiteral("trap '' HUP; sleep 1000 & echo \"pid\"=\"$!.\"\r")},
        {"child that keeps the terminal after its shell exited", QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
                QStringLiteral("trap '' HUP; sleep 1000 & echo \"pid=$!.\"; "
                               "setsid sh -c 'echo \"outside=$$.\"; exec sleep 1000' &")},
            {}},
    };
    for (const auto &c : cases) {
        ShellTab tab(QStringLiteral("t"), localOpener(c.file, c.arguments), 120, 32);
        run(tab.openAsync());
        if (!c.typed.isEmpty())
            tab.input(c.typed);
        ASSERT_TRUE(pumpUntil([&] { return pidAfter(screenText(*tab.screen()), QStringLiteral("pid=")) > 0; }))
            << c.name << screenText(*tab.screen()).toStdString();
        const pid_t pid = pidAfter(screenText(*tab.screen()), QStringLiteral("pid="));
        pid_t outside = 0;
        if (c.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("outside="))) {
            ASSERT_TRUE(pumpUntil([&] { return pidAfter(screenText(*tab.screen()), QStringLiteral("outside=")) > 0; }));
            outside = pidAfter(screenText(*tab.screen()), QStringLiteral("outside="));
            ASSERT_TRUE(pumpUntil([&] { return tab.state() == ShellTab::Ended; })) << c.name;
        }

        // The wait before the kill runs while the UI thread goes on with its events.
        bool closed = false;
        std::optional<bool> closedWhenEventsRan;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { closedWhenEventsRan = closed; }, Qt::QueuedConnection);
        run([](ShellTab &tab, bool &closed) -> QCoro::Task<void> {
            co_await tab.disposeAsync();
            closed = true;
        }(tab, closed));
        EXPECT_EQ(closedWhenEventsRan, false) << c.name;
        EXPECT_TRUE(processIsGone(pid)) << c.name;
        if (outside > 0) {
            // A process that left the session is not the tab's to end.
            EXPECT_FALSE(processIsGone(outside)) << c.name;
            ::kill(outside, SIGKILL);
        }
    }
}
