#include "LocalShellConnection.h"

#include "PosixPseudoTerminal.h"
#include "core/async/Async.h"
#include "shell/IoError.h"
#include "shell/ShellLog.h"
#include "shell/Utf8Decoder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Tarnwick::Shell {

using namespace std::chrono_literals;

struct LocalShellConnection::Shared {
    struct Write {
        QByteArray bytes;
        Core::Completion<void> done;
    };

    std::shared_ptr<IPseudoTerminal> terminal;
    Core::Completion<void> completion;
    OutputWriter output;
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Writes wait for room on the writer thread, never on a shared pool thread.
    std::condition_variable queued;
    std::deque<Write> writes;
};

namespace {

bool isExecutableFile(const QString &path)
{
    QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString passwordDatabaseShell()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return {};
    return QFile::decodeName(found->pw_shell);
}

} // namespace

int LocalShellConnection::clampColumns(int columns)
{
    return std::clamp(columns, 2, 1000);
}

int LocalShellConnection::clampRows(int rows)
{
    return std::clamp(rows, 1, 1000);
}

std::optional<QString> LocalShellConnection::findOnPath(const QString &name)
{
    const auto folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const auto &entry : folders) {
        const QString folder = entry.trimmed();
        // A relative entry would depend on whatever folder the program happens to run in.
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const QString candidate = QDir(folder).filePath(name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

LocalShellConnection::DefaultShell LocalShellConnection::defaultShell()
{
    if (auto pwsh = findOnPath(QStringLiteral("pwsh")))
        return {*pwsh, {QStringLiteral("-NoLogo")}};
    const QString shell = qEnvironmentVariable("SHELL");
    if (QFileInfo(shell).isAbsolute() && isExecutableFile(shell))
        return {shell, {}};
    const QString user = passwordDatabaseShell();
    if (QFileInfo(user).isAbsolute() && isExecutableFile(user))
        return {user, {}};
    return {QStringLiteral("/bin/sh"), {}};
}

std::shared_ptr<LocalShellConnection> LocalShellConnection::start(
    int columns, int rows, OutputWriter output, std::optional<QString> file, std::optional<QStringList> arguments)
{
    DefaultShell shell;
    if (file) {
        shell.file = *file;
        shell.arguments = arguments.value_or(QStringList());
    } else {
        shell = defaultShell();
    }
    columns = clampColumns(columns);
    rows = clampRows(rows);
    std::shared_ptr<IPseudoTerminal> terminal = PosixPseudoTerminal::start(
        shell.file, shell.arguments, QDir::homePath(), static_cast<quint16>(columns), static_cast<quint16>(rows));
    detail::logShell(QStringLiteral("Started ") + QFileInfo(shell.file).fileName() + QStringLiteral(" in a ")
        + QString::number(columns) + QStringLiteral(" by ") + QString::number(rows)
        + QStringLiteral(" pseudo terminal"));
    return std::make_shared<LocalShellConnection>(std::move(terminal), std::move(output));
}

LocalShellConnection::LocalShellConnection(std::shared_ptr<IPseudoTerminal> terminal, OutputWriter output)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->terminal = std::move(terminal);
    m_shared->output = std::move(output);
    m_threads.reader = std::thread(&LocalShellConnection::readLoop, m_shared);
    m_threads.watcher = std::thread(&LocalShellConnection::watchExit, m_shared);
    m_threads.writer = std::thread(&LocalShellConnection::writeLoop, m_shared);
}

LocalShellConnection::~LocalShellConnection()
{
    // Normally disposed already; otherwise end the shell here rather than leave it and the threads behind.
    if (m_disposed.exchange(1) == 0) {
        closeAndJoin(m_shared, std::move(m_threads));
        m_shared->completion.trySetResult();
    }
    joinUnlessCurrent(m_closer);
}

void LocalShellConnection::readLoop(std::shared_ptr<Shared> shared)
{
    Utf8Decoder decoder;
    std::vector<char> buffer(16384);
    try {
        for (;;) {
            const qsizetype count = shared->terminal->read(buffer.data(), static_cast<qsizetype>(buffer.size()));
            if (count <= 0)
                break;
            QString text = decoder.decode(buffer.data(), count);
            if (text.isEmpty())
                continue;
            shared->output(text);
        }
    } catch (const IoError &) {
        detail::logShell(QStringLiteral("The local shell's output ended"));
    } catch (const ObjectDisposedError &) {
        detail::logShell(QStringLiteral("The local shell's output ended"));
    } catch (...) {
        // Not an end of output: the exit watch or disposal completes the connection.
        Core::reportUnobserved(std::current_exception(), QStringLiteral("Local shell read loop"));
        return;
    }
    shared->completion.trySetResult();
}

void LocalShellConnection::watchExit(std::shared_ptr<Shared> shared)
{
    shared->terminal->waitForExit();
    {
        // Output still in the terminal gets a moment to arrive before the end is announced.
        std::unique_lock lock(shared->mutex);
        shared->stopped.wait_for(lock, 250ms, [&] { return shared->stopping; });
    }
    shared->completion.trySetResult();
}

void LocalShellConnection::writeLoop(std::shared_ptr<Shared> shared)
{
    for (;;) {
        Shared::Write write;
        {
            std::unique_lock lock(shared->mutex);
            shared->queued.wait(lock, [&] { return !shared->writes.empty() || shared->stopping; });
            // Writes queued before the close fail on the closed terminal; none is left waiting.
            if (shared->writes.empty())
                return;
            write = std::move(shared->writes.front());
            shared->writes.pop_front();
        }
        try {
            shared->terminal->write(write.bytes);
            write.done.trySetResult();
        } catch (...) {
            write.done.trySetException(std::current_exception());
        }
    }
}

void LocalShellConnection::joinUnlessCurrent(std::thread &thread)
{
    if (!thread.joinable())
        return;
    // Disposal reached from the output writer itself: that thread ends on its own right after.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void LocalShellConnection::closeAndJoin(const std::shared_ptr<Shared> &shared, Threads threads)
{
    // Wakes a blocked write and read first, then ends the shell.
    shared->terminal->close();
    {
        std::lock_guard lock(shared->mutex);
        shared->stopping = true;
    }
    shared->stopped.notify_all();
    shared->queued.notify_all();
    for (auto *thread : {&threads.reader, &threads.watcher, &threads.writer})
        joinUnlessCurrent(*thread);
}

QCoro::Task<void> LocalShellConnection::sendAsync(QString text, std::stop_token stop)
{
    if (m_disposed.load() != 0 || text.isEmpty())
        co_return;
    auto holder = co_await m_sendLock.lockAsync(stop);
    Core::throwIfStopped(stop);
    Core::Completion<void> written;
    {
        std::lock_guard lock(m_shared->mutex);
        // Disposed meanwhile: the writer is gone and nothing is sent any more.
        if (m_shared->stopping)
            co_return;
        m_shared->writes.push_back({text.toUtf8(), written});
    }
    m_shared->queued.notify_one();
    co_await written;
}

QCoro::Task<void> LocalShellConnection::resizeAsync(int columns, int rows, std::stop_token)
{
    if (m_disposed.load() != 0)
        co_return;
    m_shared->terminal->resize(clampColumns(columns), clampRows(rows));
}

Core::Completion<void> LocalShellConnection::completion() const
{
    return m_shared->completion;
}

QCoro::Task<void> LocalShellConnection::disposeAsync()
{
    if (m_disposed.exchange(1) != 0)
        co_return;
    auto shared = m_shared;
    Core::Completion<void> closed;
    // Closing blocks while the shell is given its grace and the threads end: neither on the caller's
    // thread nor on a shared pool thread, which blocked writes could all be holding.
    m_closer = std::thread([shared, threads = std::move(m_threads), closed]() mutable {
        closeAndJoin(shared, std::move(threads));
        closed.trySetResult();
    });
    co_await closed;
    shared->completion.trySetResult();
}

} // namespace Tarnwick::Shell
