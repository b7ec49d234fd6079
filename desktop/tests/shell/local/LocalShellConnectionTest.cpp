#include "shell/local/LocalShellConnection.h"
#include "shell/IoError.h"
#include "shell/local/ProcessTestSupport.h"
#include "support/EnvironmentGuard.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

using namespace Tarnwick::Shell;
using Tarnwick::Shell::Test::pidAfter;
using Tarnwick::Test::EnvironmentGuard;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

// Collects what the connection writes, from its reading thread.
struct Output {
    std::mutex mutex;
    QString text;
    int calls = 0;
    OutputWriter writer()
    {
        return [this](const QString &t) {
            std::lock_guard lock(mutex);
            text += t;
            ++calls;
        };
    }
    QString get()
    {
        std::lock_guard lock(mutex);
        return text;
    }
    bool waitFor(const QString &part)
    {
        return pumpUntil([&] { return get().contains(part); });
    }
};

// Runs script in /bin/sh after it printed its own pid; gives the connection and the pid (0 when none came).
std::pair<std::shared_ptr<LocalShellConnection>, pid_t> startPrintingPid(Output &output, const QString &script)
{
    auto connection = LocalShellConnection::start(80, 24, output.writer(), QStringLiteral("/bin/sh"),
        QStringList {QStringLiteral("-c"), QStringLiteral("echo \"pid=$$.\"; ") + script});
    const bool printed = output.waitFor(QStringLiteral("."));
    return {connection, printed ? pidAfter(output.get(), QStringLiteral("pid=")) : 0};
}

void makeExecutable(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString passwordShell()
{
    passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_shell ? QString::fromLocal8Bit(entry->pw_shell) : QString();
}

// A terminal whose output is scripted, for what a real one cannot show on demand.
class FakeTerminal : public IPseudoTerminal {
public:
    explicit FakeTerminal(std::deque<QByteArray> chunks)
        : m_chunks(std::move(chunks))
    {
    }
    void write(const QByteArray &bytes) override
    {
        std::lock_guard lock(m_mutex);
        writes.push_back(bytes);
    }
    qsizetype read(char *buffer, qsizetype size) override
    {
        std::lock_guard lock(m_mutex);
        if (m_chunks.empty())
            return 0;
        QByteArray chunk = m_chunks.front();
        m_chunks.pop_front();
        memcpy(buffer, chunk.constData(), std::min<qsizetype>(size, chunk.size()));
        return chunk.size();
    }
    void waitForExit() override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed; });
    }
    void resize(int columns, int rows) override
    {
        std::lock_guard lock(m_mutex);
        sizes.emplace_back(columns, rows);
    }
    void close() override
    {
        std::lock_guard lock(m_mutex);
        ++closes;
        m_closed = true;
        m_changed.notify_all();
    }
    std::vector<QByteArray> writes;
    std::vector<std::pair<int, int>> sizes;
    int closes = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_chunks;
    bool m_closed = false;
};

} // namespace

TEST(LocalShellConnection, DefaultShellPrefersPwshOnPathThenShellThenThePasswordDatabase)
{
    QTemporaryDir withPwsh, withoutPwsh;
    makeExecutable(withPwsh.filePath(QStringLiteral("pwsh")));
    QTemporaryDir relative;
    const QString userShell = passwordShell();

    struct Case {
        const char *name;
        QByteArray path;
        std::optional<QByteArray> shell;
        LocalShellConnection::DefaultShell expected;
    };
    const QString pwsh = withPwsh.filePath(QStringLiteral("pwsh"));
    const std::vector<Case> cases = {
        // Empty and blank entries and a relative one are passed over; the one real folder is searched.
        {"pwsh on path", "::" + withoutPwsh.path().toUtf8() + ": :relative:" + withPwsh.path().toUtf8(), "/bin/sh",
            {pwsh, {QStringLiteral("-NoLogo")}}},
        {"SHELL", withoutPwsh.path().toUtf8(), "/bin/bash", {QStringLiteral("/bin/bash"), {}}},
        {"relative SHELL", withoutPwsh.path().toUtf8(), "bash", {userShell, {}}},
        {"SHELL not executable", withoutPwsh.path().toUtf8(), "/etc/passwd", {userShell, {}}},
        {"no SHELL", withoutPwsh.path().toUtf8(), std::nullopt, {userShell, {}}},
    };
    for (const auto &c : cases) {
        EnvironmentGuard environment;
        environment.set("PATH", c.path);
        if (c.shell)
            environment.set("SHELL", *c.shell);
        else
            environment.unset("SHELL");
        const auto shell = LocalShellConnection::defaultShell();
        EXPECT_EQ(shell.file, c.expected.file) << c.name;
        EXPECT_EQ(shell.arguments, c.expected.arguments) << c.name;
    }
}

TEST(LocalShellConnection, StartsTheDefaultShellInTheHomeFolderWithTheClampedSize)
{
    QTemporaryDir home;
    EnvironmentGuard environment;
    environment.set("HOME", home.path().toUtf8());
    environment.set("SHELL", "/bin/sh");
    environment.set("PATH", "/usr/bin:/bin");
    environment.set("PS1", "$ ");

    struct Case {
        int columns, rows;
        QString size;
    };
    for (const auto &c : {Case {120, 32, QStringLiteral("32 120")}, Case {0, 0, QStringLiteral("1 2")},
             Case {5000, 5000, QStringLiteral("1000 1000")}}) {
        Output output;
        auto connection = LocalShellConnection::start(c.columns, c.rows, output.writer());
        run(connection->sendAsync(QStringLiteral("stty size; echo \"$TERM\"; pwd\n"), {}));
        EXPECT_TRUE(output.waitFor(c.size + QStringLiteral("\r\nxterm-256color\r\n") + home.path()))
            << output.get().toStdString();
        run(connection->disposeAsync());
    }
}

TEST(LocalShellConnection, ResizeThenExitCompletesTheConnection)
{
    Output output;
    auto connection = LocalShellConnection::start(80, 24, output.writer(), QStringLiteral("/bin/sh"));
    run(connection->resizeAsync(1, 0, {}));
    run(connection->sendAsync(QStringLiteral("stty size\n"), {}));
    EXPECT_TRUE(output.waitFor(QStringLiteral("1 2\r\n"))) << output.get().toStdString();
    run(connection->resizeAsync(90, 30, {}));
    run(connection->sendAsync(QStringLiteral("stty size; exit\n"), {}));
    run([](Tarnwick::Core::Completion<void> done) -> QCoro::Task<void> { co_await done; }(connection->completion()));
    EXPECT_TRUE(output.get().contains(QStringLiteral("30 90\r\n"))) << output.get().toStdString();
    run(connection->disposeAsync());
}

TEST(LocalShellConnection, CompletesWhenTheShellExitsWhileItsOutputStaysOpen)
{
    Output output;
    // The background job keeps the terminal open after the shell itself has gone.
    auto connection = LocalShellConnection::start(80, 24, output.writer(), QStringLiteral("/bin/sh"),
        QStringList {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo started")});
    run([](Tarnwick::Core::Completion<void> done) -> QCoro::Task<void> { co_await done; }(connection->completion()));
    EXPECT_TRUE(output.get().contains(QStringLiteral("started"))) << output.get().toStdString();
    run(connection->disposeAsync());
}

TEST(LocalShellConnection, DisposingAShellThatIgnoresTheHangUpEndsItAndItsThreads)
{
    Output output;
    const auto [connection, pid] = startPrintingPid(output, QStringLiteral("trap '' HUP; while :; do sleep 1; done"));
    ASSERT_GT(pid, 0);

    run(connection->disposeAsync());
    EXPECT_TRUE(connection->completion().isCompleted());
    EXPECT_EQ(::kill(pid, 0), -1);
    run(connection->disposeAsync()); // a second time returns at once
    EXPECT_NO_THROW(run(connection->sendAsync(QStringLiteral("x"), {})));
}

TEST(LocalShellConnection, AWriteBlockedOnAProgramThatThenEndsFailsOnce)
{
    Output output;
    const auto [connection, pid] = startPrintingPid(output, QStringLiteral("exec sleep 1000"));
    ASSERT_GT(pid, 0);

    // Lines the program never reads fill the terminal, so the write waits for room.
    int ends = 0;
    std::optional<QString> failure;
    auto send = [](std::shared_ptr<LocalShellConnection> connection, int &ends,
                    std::optional<QString> &failure) -> QCoro::Task<void> {
        try {
            co_await connection->sendAsync(QStringLiteral("x\r").repeated(128 * 1024), {});
        } catch (const IoError &e) {
            failure = e.message();
        }
        ++ends;
    }(connection, ends, failure);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }));
    run([](Tarnwick::Core::Completion<void> done) -> QCoro::Task<void> { co_await done; }(connection->completion()));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(failure, QStringLiteral("Could not write to the pseudo terminal (error 5)."));
    run(connection->disposeAsync());
}

TEST(LocalShellConnection, ReadsAreDecodedAcrossSplitCharactersAndThreadsEndOnDispose)
{
    // "€" cut after its second byte, then an invalid byte.
    auto fake = std::make_shared<FakeTerminal>(std::deque<QByteArray> {"a\xE2\x82", "\xAC", "b\xFF"});
    std::weak_ptr<FakeTerminal> watch = fake;
    Output output;
    auto connection = std::make_shared<LocalShellConnection>(fake, output.writer());
    ASSERT_TRUE(pumpUntil([&] { return connection->completion().isCompleted(); }));
    EXPECT_EQ(output.get(), QString::fromUtf8("a\xE2\x82\xAC") + QStringLiteral("b") + QChar(0xFFFD));

    run(connection->sendAsync(QString(), {}));
    run(connection->sendAsync(QStringLiteral("ü"), {}));
    run(connection->resizeAsync(0, 5000, {}));
    run(connection->disposeAsync());
    run(connection->disposeAsync());
    run(connection->sendAsync(QStringLiteral("late"), {}));
    run(connection->resizeAsync(10, 10, {}));
    EXPECT_EQ(fake->writes, std::vector<QByteArray> {QStringLiteral("ü").toUtf8()});
    EXPECT_EQ(fake->sizes, (std::vector<std::pair<int, int>> {{2, 1000}}));
    EXPECT_EQ(fake->closes, 1);

    fake.reset();
    connection.reset();
    EXPECT_TRUE(watch.expired()); // no thread holds the terminal any more
}
