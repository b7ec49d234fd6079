#pragma once

#include "IPseudoTerminal.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace Tarnwick::Shell {

// A shell started under a POSIX pseudo terminal: the child is a session leader whose
// controlling terminal is the terminal's other side, and it inherits no descriptor of ours but 0, 1 and 2.
class PosixPseudoTerminal final : public IPseudoTerminal {
public:
    // How long the processes of a hung-up shell's session may take to end before they are killed.
    static constexpr std::chrono::milliseconds defaultHangUpGrace {1000};

    // Starts file with the arguments in folder under a terminal of the given size. Throws IoError
    // with a finished sentence when the terminal or the process cannot be made.
    static std::unique_ptr<PosixPseudoTerminal> start(const QString &file, const QStringList &arguments,
        const QString &folder, quint16 columns, quint16 rows,
        std::chrono::milliseconds hangUpGrace = defaultHangUpGrace);

    ~PosixPseudoTerminal() override;
    PosixPseudoTerminal(const PosixPseudoTerminal &) = delete;
    PosixPseudoTerminal &operator=(const PosixPseudoTerminal &) = delete;

    void write(const QByteArray &bytes) override;
    qsizetype read(char *buffer, qsizetype size) override;
    void waitForExit() override;
    void resize(int columns, int rows) override;
    void close() override;

    pid_t processId() const { return m_pid; }
    // The exit status as waitpid gives it, once waitForExit has seen the process end.
    std::optional<int> exitStatus() const;

private:
    PosixPseudoTerminal(int master, int wake, pid_t pid, std::chrono::milliseconds hangUpGrace);

    // Marks a use of the master descriptor; false once the terminal is closing.
    bool enter();
    void leave();
    enum class Readiness { Ready, Woken, HungUp };
    // Waits until fd is ready for events, the terminal is woken for closing, or the shell's side hung up.
    Readiness waitReady(int fd, short events);
    void reapLocked(int options);

    int m_master;
    int m_wake;
    const pid_t m_pid;
    const std::chrono::milliseconds m_hangUpGrace;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closing = false;
    int m_busy = 0; // threads using the master descriptor
    bool m_watching = false; // a thread waits in waitForExit
    bool m_sessionOver = false; // the shell ended last of its session and was reaped: nothing to end
    bool m_endingSession = false; // close is ending the session: the shell stays unreaped meanwhile
    bool m_sessionEnded = false; // close is done with the session: the shell may be reaped
    bool m_reaped = false;
    std::optional<int> m_status;
};

} // namespace Tarnwick::Shell
