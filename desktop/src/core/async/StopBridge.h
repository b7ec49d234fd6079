#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>

class QNetworkReply;

namespace Tarnwick::Core {

// Turns a stop request into work on a QObject's own thread. The callback only posts; it never
// touches the object from the stopping thread, and nothing runs once the object is gone.
class StopBridge {
public:
    StopBridge(std::stop_token stop, QObject *target, std::function<void()> onStop);
    StopBridge(const StopBridge &) = delete;
    StopBridge &operator=(const StopBridge &) = delete;

    // Aborts the reply (on its thread) when the token stops.
    static std::unique_ptr<StopBridge> abortReply(std::stop_token stop, QNetworkReply *reply);

private:
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_callback;
};

} // namespace Tarnwick::Core
