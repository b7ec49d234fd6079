#include "SessionProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Tarnwick::Shell {

namespace {

using Clock = std::chrono::steady_clock;

// Called through syscall: the C library's header for these lacks C++ linkage on this system.
int openProcess(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int signalProcess(int processFd, int number)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, processFd, number, nullptr, 0));
}

// Whether pid is a live (not yet ended) process of the session, as /proc says right now.
bool isLiveMember(pid_t pid, pid_t session)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    ssize_t n;
    while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) { }
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    // The command name, in parentheses, may itself hold blanks and parentheses: read after the last one.
    const char *end = std::strrchr(text, ')');
    char state = 0;
    int parent = 0, group = 0, sid = 0;
    if (!end || std::sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &sid) != 4)
        return false;
    return sid == session && state != 'Z' && state != 'X';
}

std::vector<pid_t> liveMembers(pid_t session)
{
    std::vector<pid_t> result;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return result;
    while (const dirent *entry = ::readdir(proc)) {
        char *rest = nullptr;
        const long pid = std::strtol(entry->d_name, &rest, 10);
        if (pid > 1 && rest && *rest == '\0' && isLiveMember(static_cast<pid_t>(pid), session))
            result.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return result;
}

// The processes of the session signalled in one pass, each held by a process descriptor so that
// neither the signal nor the wait can reach a process that took over a freed number.
class Signalled {
public:
    Signalled() = default;
    Signalled(const Signalled &) = delete;
    Signalled &operator=(const Signalled &) = delete;
    ~Signalled()
    {
        for (const auto &watch : m_watches)
            ::close(watch.fd);
    }

    // Signals every live process of the session; returns how many it signalled.
    int signal(pid_t session, int number)
    {
        int count = 0;
        for (pid_t pid : liveMembers(session)) {
            const int fd = openProcess(pid);
            if (fd < 0) {
                if (errno == ESRCH)
                    continue;
                // No process descriptors on this system: look once more, then signal by number.
                if (isLiveMember(pid, session) && ::kill(pid, number) == 0) {
                    m_unwatched = true;
                    ++count;
                }
                continue;
            }
            // Looked at again through the descriptor's process: it may have ended or left meanwhile.
            if (!isLiveMember(pid, session) || signalProcess(fd, number) != 0) {
                ::close(fd);
                continue;
            }
            m_watches.push_back({fd, POLLIN, 0});
            ++count;
        }
        return count;
    }

    // Waits until every process signalled has ended (true) or the deadline has passed (false).
    bool waitEnded(Clock::time_point deadline)
    {
        for (;;) {
            std::erase_if(m_watches, [](const pollfd &watch) {
                if (watch.revents == 0)
                    return false;
                ::close(watch.fd);
                return true;
            });
            if (m_watches.empty() && !m_unwatched)
                return true;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            // A monotonic timeout that never ends early, unlike a coarse timer.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec timeout {static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
            if (::ppoll(m_watches.data(), m_watches.size(), &timeout, nullptr) < 0 && errno != EINTR)
                return false;
        }
    }

private:
    std::vector<pollfd> m_watches;
    bool m_unwatched = false; // signalled without a descriptor: only the deadline tells
};

} // namespace

bool SessionProcesses::isOver(pid_t session)
{
    return liveMembers(session).empty();
}

void SessionProcesses::end(pid_t session, std::chrono::milliseconds grace)
{
    const auto deadline = Clock::now() + grace;
    // Processes that start while the others end get the hang-up too; none left means done.
    for (;;) {
        Signalled hungUp;
        if (hungUp.signal(session, SIGHUP) == 0)
            return;
        if (!hungUp.waitEnded(deadline) || Clock::now() >= deadline)
            break;
    }
    const auto killDeadline = Clock::now() + grace;
    for (;;) {
        Signalled killed;
        if (killed.signal(session, SIGKILL) == 0)
            return;
        if (!killed.waitEnded(killDeadline))
            return;
    }
}

} // namespace Tarnwick::Shell
