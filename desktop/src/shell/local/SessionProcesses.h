#pragma once

#include <chrono>
#include <sys/types.h>

namespace Tarnwick::Shell {

// Ends every process of one terminal session, found by its session id; a process that is not of
// that session (any more) is never signalled.
class SessionProcesses {
public:
    // Sends the hang-up to every process of the session, also to those that appear while the others
    // end, and kills whatever is left once grace has passed; returns once they have all ended (or,
    // for a process stuck in the kernel, once a second grace for the kill has passed). Blocks.
    // The caller keeps the session id from being reused meanwhile: its leader stays unreaped.
    static void end(pid_t session, std::chrono::milliseconds grace);

    // Whether no process of the session is left but ended ones: none can join it any more then.
    static bool isOver(pid_t session);
};

} // namespace Tarnwick::Shell
