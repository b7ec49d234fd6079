#pragma once

#include "IPseudoTerminal.h"
#include "core/async/AsyncLock.h"
#include "core/async/Completion.h"
#include "shell/IShellConnection.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace Tarnwick::Shell {

// A shell of the user's machine under a pseudo terminal, joined to a tab.
class LocalShellConnection final : public IShellConnection {
public:
    struct DefaultShell {
        QString file;
        QStringList arguments;
        bool operator==(const DefaultShell &) const = default;
    };

    // Starts the shell (the default one when no file is given) in the user's home folder under a
    // terminal of the given size, clamped to 2..1000 columns and 1..1000 rows. Throws IoError.
    static std::shared_ptr<LocalShellConnection> start(int columns, int rows, OutputWriter output,
        std::optional<QString> file = std::nullopt, std::optional<QStringList> arguments = std::nullopt);

    // pwsh from PATH with -NoLogo; else $SHELL when it names an executable by absolute path; else
    // the user's shell from the password database; else /bin/sh.
    static DefaultShell defaultShell();

    // Starts the read loop and the exit watch over an already running terminal.
    LocalShellConnection(std::shared_ptr<IPseudoTerminal> terminal, OutputWriter output);
    ~LocalShellConnection() override;

    QCoro::Task<void> sendAsync(QString text, std::stop_token stop) override;
    QCoro::Task<void> resizeAsync(int columns, int rows, std::stop_token stop) override;
    Core::Completion<void> completion() const override;
    QCoro::Task<void> disposeAsync() override;

    static int clampColumns(int columns);
    static int clampRows(int rows);

private:
    struct Shared;
    struct Threads {
        std::thread reader;
        std::thread watcher;
        std::thread writer;
    };
    static void readLoop(std::shared_ptr<Shared> shared);
    static void watchExit(std::shared_ptr<Shared> shared);
    static void writeLoop(std::shared_ptr<Shared> shared);
    static std::optional<QString> findOnPath(const QString &name);
    static void closeAndJoin(const std::shared_ptr<Shared> &shared, Threads threads);
    static void joinUnlessCurrent(std::thread &thread);

    std::shared_ptr<Shared> m_shared;
    Core::AsyncLock m_sendLock;
    std::atomic<int> m_disposed {0};
    Threads m_threads;
    // Closes on a thread of its own: the close may wait for blocked writes and for the shell's processes.
    std::thread m_closer;
};

} // namespace Tarnwick::Shell
