#pragma once

#include "core/Error.h"

namespace Tarnwick::Core::Identity {

// The system's secure store (the Secret Service) cannot be reached; the cause is the inner failure.
class SecureStoreUnavailableException : public Error {
public:
    explicit SecureStoreUnavailableException(std::exception_ptr inner)
        : Error(QStringLiteral("Tarnwick keeps your sign-in in the system's secure store, and it cannot be reached. "
                               "On Linux, install and unlock a keyring such as gnome-keyring (libsecret), or use "
                               "your az login instead: turn on Use az login in Settings."),
            std::move(inner))
    {
    }
    QString typeName() const override
    {
        return QStringLiteral("Tarnwick.Core.Identity.SecureStoreUnavailableException");
    }
};

} // namespace Tarnwick::Core::Identity
