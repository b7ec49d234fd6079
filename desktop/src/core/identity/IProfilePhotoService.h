#pragma once

#include "core/identity/TokenCredential.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {

// The signed-in user's photo, best effort.
class IProfilePhotoService {
public:
    virtual ~IProfilePhotoService() = default;
    // The encoded image, or no value when there is none or it cannot be had; only the caller's
    // own cancellation fails the call.
    virtual QCoro::Task<std::optional<QByteArray>> getMyPhotoAsync(
        std::shared_ptr<TokenCredential> credential, std::optional<QString> tenantId, std::stop_token stop)
        = 0;
};

} // namespace Tarnwick::Core
