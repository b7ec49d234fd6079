#include "core/async/StopBridge.h"

#include <QNetworkReply>
#include <QPointer>

namespace Tarnwick::Core {

StopBridge::StopBridge(std::stop_token stop, QObject *target, std::function<void()> onStop)
{
    QPointer<QObject> guard(target);
    std::function<void()> post = [guard, onStop = std::move(onStop)] {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), onStop, Qt::QueuedConnection);
    };
    m_callback = std::make_unique<std::stop_callback<std::function<void()>>>(std::move(stop), std::move(post));
}

std::unique_ptr<StopBridge> StopBridge::abortReply(std::stop_token stop, QNetworkReply *reply)
{
    QPointer<QNetworkReply> guard(reply);
    return std::make_unique<StopBridge>(std::move(stop), reply, [guard] {
        if (guard)
            guard->abort();
    });
}

} // namespace Tarnwick::Core
