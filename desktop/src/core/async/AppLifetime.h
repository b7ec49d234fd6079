#pragma once

#include <functional>

namespace Tarnwick::Core {

// Process-wide objects that hold Qt objects (an HTTP client and its network thread) or things the
// program started (child processes) must end while the application object still exists: after
// it, Qt's plugins and event dispatch are gone, and a process left running outlives the program.
//
// Runs `end` once, from the application object's destructor, before it is gone. Safe from any
// thread; the calls run on the thread that destroys the application object.
void whenAppEnds(std::function<void()> end);

} // namespace Tarnwick::Core
