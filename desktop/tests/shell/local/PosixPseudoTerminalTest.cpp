#include "shell/local/PosixPseudoTerminal.h"
#include "shell/IoError.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Tarnwick::Shell;
using namespace std::chrono_literals;

namespace {

QByteArray readToEnd(IPseudoTerminal &terminal)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        auto n = terminal.read(buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, n);
    }
}

QByteArray readUntil(IPseudoTerminal &terminal, const QByteArray &marker)
{
    QByteArray all;
    char buffer[4096];
    while (!all.contains(marker)) {
        auto n = terminal.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

std::unique_ptr<PosixPseudoTerminal> startSh(
    const QString &script, quint16 columns = 120, quint16 rows = 32, const QString &folder = QDir::tempPath())
{
    return PosixPseudoTerminal::start(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, folder, columns, rows, 300ms);
}

} // namespace

TEST(PosixPseudoTerminal, ChildIsASessionLeaderOnTheTerminalWithOnlyItsStandardDescriptors)
{
    QTemporaryDir folder;
    // A descriptor of ours that is not close-on-exec must still not reach the shell.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    auto terminal = startSh(QStringLiteral("stty size; echo \"term=$TERM/$COLORTERM\"; echo \"cwd=$(pwd)\"; "
                                           "echo fds:; ls /proc/$$/fd; "
                                           "echo \"pid=$$ sid=$(cut -d' ' -f6 /proc/$$/stat)\"; "
                                           "exec 3</dev/tty && echo controlling-ok"),
        120, 32, folder.path());
    ::close(leaked);
    const QString out = QString::fromUtf8(readToEnd(*terminal));
    terminal->waitForExit();

    EXPECT_TRUE(out.contains(QStringLiteral("32 120\r\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("term=xterm-256color/truecolor"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("cwd=") + QDir(folder.path()).canonicalPath())) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("fds:\r\n0  1  2\r\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("pid=%1 sid=%1\r\n").arg(terminal->processId()))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("controlling-ok"))) << out.toStdString();
    ASSERT_TRUE(terminal->exitStatus());
    EXPECT_TRUE(WIFEXITED(*terminal->exitStatus()));
    // The last of its session: reaped at once, not left a zombie until the close.
    EXPECT_EQ(::kill(terminal->processId(), 0), -1);
}

TEST(PosixPseudoTerminal, ResizeReachesTheShellAndInputIsDelivered)
{
    auto terminal = startSh(QStringLiteral("read line; echo \"got=$line\"; stty size"), 80, 24);
    terminal->resize(100, 40);
    terminal->write("hello\n");
    const QString out = QString::fromUtf8(readToEnd(*terminal));
    EXPECT_TRUE(out.contains(QStringLiteral("got=hello"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("40 100"))) << out.toStdString();
}

TEST(PosixPseudoTerminal, StartFailureNamesTheProgramAndTheErrorNumber)
{
    try {
        PosixPseudoTerminal::start(QStringLiteral("/nonexistent/no-such-shell"), {}, QDir::tempPath(), 80, 24);
        FAIL() << "started";
    } catch (const IoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not start no-such-shell (error 2)."));
    }
}

TEST(PosixPseudoTerminal, CloseHangsUpAnInteractiveShellAndWakesABlockedReader)
{
    auto terminal
        = PosixPseudoTerminal::start(QStringLiteral("/bin/sh"), {QStringLiteral("-i")}, QDir::tempPath(), 80, 24, 30s);
    std::thread watcher([&] { terminal->waitForExit(); });
    terminal->write("echo ready\n");
    readUntil(*terminal, "ready\r\n");
    std::thread reader([&] { readToEnd(*terminal); });

    terminal->close();
    reader.join();
    watcher.join();
    ASSERT_TRUE(terminal->exitStatus());
    EXPECT_TRUE(WIFSIGNALED(*terminal->exitStatus()));
    EXPECT_EQ(WTERMSIG(*terminal->exitStatus()), SIGHUP);
    EXPECT_THROW(terminal->write("x"), ObjectDisposedError);
    char buffer[16];
    EXPECT_EQ(terminal->read(buffer, sizeof buffer), 0);
}

TEST(PosixPseudoTerminal, AShellThatIgnoresTheHangUpIsKilledAfterTheGrace)
{
    auto terminal = startSh(QStringLiteral("trap '' HUP; echo ready; while :; do sleep 1; done"));
    std::thread watcher([&] { terminal->waitForExit(); });
    readUntil(*terminal, "ready");
    terminal->close();
    watcher.join();
    ASSERT_TRUE(terminal->exitStatus());
    EXPECT_TRUE(WIFSIGNALED(*terminal->exitStatus()));
    EXPECT_EQ(WTERMSIG(*terminal->exitStatus()), SIGKILL);
}

TEST(PosixPseudoTerminal, DestroyingWithoutAWatcherEndsAndReapsTheShell)
{
    pid_t pid;
    {
        auto terminal = startSh(QStringLiteral("trap '' HUP; echo ready; while :; do sleep 1; done"));
        pid = terminal->processId();
        readUntil(*terminal, "ready");
    }
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}
