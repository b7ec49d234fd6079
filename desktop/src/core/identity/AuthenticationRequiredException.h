#pragma once

#include "core/Error.h"

namespace Tarnwick::Core {

// A token can no longer be had silently and the credential may not open the browser by itself:
// the user has to sign in again.
class AuthenticationRequiredException : public Error {
public:
    explicit AuthenticationRequiredException(std::exception_ptr inner = nullptr)
        : Error(QStringLiteral("Your sign-in has expired or was revoked. Sign in to Tarnwick again."), std::move(inner))
    {
    }
    QString typeName() const override
    {
        return QStringLiteral("Tarnwick.Core.Identity.AuthenticationRequiredException");
    }
};

} // namespace Tarnwick::Core
