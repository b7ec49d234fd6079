#include "PosixPseudoTerminal.h"

#include "SessionProcesses.h"
#include "shell/IoError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace Tarnwick::Shell {

namespace {

QString errorSentence(const QString &start, int error)
{
    return start + QStringLiteral(" (error ") + QString::number(error) + QStringLiteral(").");
}

// The status as waitpid would give it, from what waitid says of the ended process.
int waitStatus(const siginfo_t &info)
{
    switch (info.si_code) {
    case CLD_EXITED:
        return (info.si_status & 0xFF) << 8;
    case CLD_DUMPED:
        return (info.si_status & 0x7F) | 0x80;
    default:
        return info.si_status & 0x7F;
    }
}

[[noreturn]] void fail(const QString &start, int error)
{
    throw IoError(errorSentence(start, error));
}

// Owns a descriptor until released, so that every failing step leaves nothing open.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The program's environment for the shell, with the terminal type it talks to.
std::vector<QByteArray> shellEnvironment()
{
    std::vector<QByteArray> result;
    for (char **entry = environ; entry && *entry; ++entry) {
        QByteArray line(*entry);
        if (line.startsWith("TERM=") || line.startsWith("COLORTERM="))
            continue;
        result.push_back(line);
    }
    result.push_back("TERM=xterm-256color");
    result.push_back("COLORTERM=truecolor");
    return result;
}

std::vector<char *> pointers(std::vector<QByteArray> &strings)
{
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (auto &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

std::unique_ptr<PosixPseudoTerminal> PosixPseudoTerminal::start(const QString &file, const QStringList &arguments,
    const QString &folder, quint16 columns, quint16 rows, std::chrono::milliseconds hangUpGrace)
{
    const QString makeFailure = QStringLiteral("Could not make a pseudo console");
    Descriptor master {::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (master.fd < 0)
        fail(makeFailure, errno);
    if (::grantpt(master.fd) != 0 || ::unlockpt(master.fd) != 0)
        fail(makeFailure, errno);
    char slaveName[128];
    if (int error = ::ptsname_r(master.fd, slaveName, sizeof slaveName); error != 0)
        fail(makeFailure, error);
    int flags = ::fcntl(master.fd, F_GETFL);
    if (flags < 0 || ::fcntl(master.fd, F_SETFL, flags | O_NONBLOCK) < 0)
        fail(makeFailure, errno);
    winsize size {};
    size.ws_col = columns;
    size.ws_row = rows;
    if (::ioctl(master.fd, TIOCSWINSZ, &size) != 0)
        fail(makeFailure, errno);
    Descriptor wake {::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    if (wake.fd < 0)
        fail(makeFailure, errno);

    const QString attachFailure = QStringLiteral("Could not attach the pseudo console");
    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        fail(attachFailure, error);
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        fail(attachFailure, error);
    }
    struct Cleanup {
        posix_spawn_file_actions_t *actions;
        posix_spawnattr_t *attributes;
        ~Cleanup()
        {
            ::posix_spawn_file_actions_destroy(actions);
            ::posix_spawnattr_destroy(attributes);
        }
    } cleanup {&actions, &attributes};

    // A new session first; the terminal opened next, without O_NOCTTY, then becomes its
    // controlling terminal. Signals start at their defaults, unblocked, whatever this process set.
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    int error
        = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0)
        error = ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    if (error == 0)
        error = ::posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (error == 0)
        error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName, O_RDWR, 0);
    if (error == 0)
        error = ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    if (error == 0)
        error = ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    if (error == 0)
        error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const QByteArray folderBytes = QFile::encodeName(folder);
    if (error == 0 && !folderBytes.isEmpty())
        error = ::posix_spawn_file_actions_addchdir_np(&actions, folderBytes.constData());
    if (error != 0)
        fail(attachFailure, error);

    std::vector<QByteArray> argumentBytes;
    argumentBytes.push_back(QFile::encodeName(file));
    for (const auto &argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    auto argv = pointers(argumentBytes);
    auto environment = shellEnvironment();
    auto envp = pointers(environment);

    pid_t pid = -1;
    error = ::posix_spawnp(&pid, argumentBytes.front().constData(), &actions, &attributes, argv.data(), envp.data());
    if (error != 0)
        fail(QStringLiteral("Could not start ") + QFileInfo(file).fileName(), error);

    return std::unique_ptr<PosixPseudoTerminal>(
        new PosixPseudoTerminal(master.release(), wake.release(), pid, hangUpGrace));
}

PosixPseudoTerminal::PosixPseudoTerminal(int master, int wake, pid_t pid, std::chrono::milliseconds hangUpGrace)
    : m_master(master)
    , m_wake(wake)
    , m_pid(pid)
    , m_hangUpGrace(hangUpGrace)
{
}

PosixPseudoTerminal::~PosixPseudoTerminal()
{
    close();
    {
        std::lock_guard lock(m_mutex);
        reapLocked(0);
    }
    ::close(m_wake);
}

void PosixPseudoTerminal::reapLocked(int options)
{
    if (m_reaped)
        return;
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(m_pid, &status, options)) < 0 && errno == EINTR) { }
    if (result == m_pid && !m_status)
        m_status = status;
    m_reaped = result == m_pid || (result < 0 && errno == ECHILD);
}

bool PosixPseudoTerminal::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return false;
    ++m_busy;
    return true;
}

void PosixPseudoTerminal::leave()
{
    std::lock_guard lock(m_mutex);
    if (--m_busy == 0)
        m_changed.notify_all();
}

PosixPseudoTerminal::Readiness PosixPseudoTerminal::waitReady(int fd, short events)
{
    pollfd fds[2] = {{fd, events, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IoError(errorSentence(QStringLiteral("Could not wait for the pseudo terminal"), errno));
        if (fds[1].revents != 0)
            return Readiness::Woken;
        // A hang-up without the events asked for stays so: waiting again would return at once, forever.
        if ((fds[0].revents & events) == 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return Readiness::HungUp;
        return Readiness::Ready;
    }
}

void PosixPseudoTerminal::write(const QByteArray &bytes)
{
    if (!enter())
        throw ObjectDisposedError(QStringLiteral("Cannot write to a closed pseudo terminal."));
    struct Leave {
        PosixPseudoTerminal *self;
        ~Leave() { self->leave(); }
    } leaveOnExit {this};

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(m_master, data, static_cast<size_t>(left));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            const auto readiness = waitReady(m_master, POLLOUT);
            if (readiness == Readiness::Woken)
                throw ObjectDisposedError(QStringLiteral("Cannot write to a closed pseudo terminal."));
            // Every descriptor of the shell's side is closed: nobody will ever read the rest.
            if (readiness == Readiness::HungUp)
                throw IoError(errorSentence(QStringLiteral("Could not write to the pseudo terminal"), EIO));
            continue;
        }
        throw IoError(errorSentence(QStringLiteral("Could not write to the pseudo terminal"), n < 0 ? errno : EIO));
    }
}

qsizetype PosixPseudoTerminal::read(char *buffer, qsizetype size)
{
    if (!enter())
        return 0;
    struct Leave {
        PosixPseudoTerminal *self;
        ~Leave() { self->leave(); }
    } leaveOnExit {this};

    for (;;) {
        ssize_t n = ::read(m_master, buffer, static_cast<size_t>(size));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // The shell's side is gone: every descriptor of the terminal in the child was closed.
        if (errno == EIO)
            return 0;
        if (errno == EAGAIN) {
            // After a hang-up the next read gives what is left, then EIO.
            if (waitReady(m_master, POLLIN) == Readiness::Woken)
                return 0;
            continue;
        }
        throw IoError(errorSentence(QStringLiteral("Could not read from the pseudo terminal"), errno));
    }
}

void PosixPseudoTerminal::waitForExit()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_watching) {
            m_changed.wait(lock, [this] { return !m_watching; });
            return;
        }
        if (m_reaped)
            return;
        m_watching = true;
    }
    // Waits without reaping: while processes of the shell's session live on, the shell's number,
    // which is the session's id, must not be freed for a new session before close has ended them.
    siginfo_t info {};
    int result;
    while ((result = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) { }
    const bool over = SessionProcesses::isOver(m_pid);
    std::lock_guard lock(m_mutex);
    m_watching = false;
    if (result == 0 && info.si_pid == m_pid && !m_status)
        m_status = waitStatus(info);
    if (over && !m_endingSession)
        m_sessionOver = true;
    if (m_sessionOver || m_sessionEnded)
        reapLocked(0);
    m_changed.notify_all();
}

std::optional<int> PosixPseudoTerminal::exitStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void PosixPseudoTerminal::resize(int columns, int rows)
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return;
    winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PosixPseudoTerminal::close()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_closing)
            return;
        m_closing = true;
        // Wake every blocked read and write, and close the master only once none is using it.
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
        m_changed.wait(lock, [this] { return m_busy == 0; });
    }
    // Closing the master hangs the terminal up; then every process of the shell's session, whatever
    // its group and whether or not the shell is still there, gets the hang-up and, after the grace, the kill.
    ::close(m_master);
    m_master = -1;
    bool over = false;
    {
        std::lock_guard lock(m_mutex);
        over = m_sessionOver;
        m_endingSession = true;
    }
    if (!over)
        SessionProcesses::end(m_pid, m_hangUpGrace);
    std::lock_guard lock(m_mutex);
    m_sessionEnded = true;
    // A watcher still waiting reaps the shell itself once it wakes.
    if (!m_watching)
        reapLocked(WNOHANG);
}

} // namespace Tarnwick::Shell
