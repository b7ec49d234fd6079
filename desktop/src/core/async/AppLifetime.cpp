#include "core/async/AppLifetime.h"

#include <QCoreApplication>
#include <mutex>
#include <vector>

namespace Tarnwick::Core {

namespace {

std::mutex endsMutex;
std::vector<std::function<void()>> ends;

void runEnds()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(endsMutex);
        due.swap(ends);
    }
    // The latest first, as objects made later may hold on to earlier ones.
    for (auto it = due.rbegin(); it != due.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
        }
    }
}

} // namespace

void whenAppEnds(std::function<void()> end)
{
    std::lock_guard lock(endsMutex);
    // Qt calls each post routine once per application object, so it is added with the first end
    // of each run.
    if (ends.empty())
        qAddPostRoutine(runEnds);
    ends.push_back(std::move(end));
}

} // namespace Tarnwick::Core
