#pragma once

#include "core/Error.h"

namespace Tarnwick::Core {

// A credential could not get a token: the sign-in was refused, an answer could not be read, or
// the token cache could not be kept (then a TokenCachePersistenceException is among the inner
// failures).
class AuthenticationFailedException : public Error {
public:
    explicit AuthenticationFailedException(QString message, std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("Tarnwick.Core.Identity.AuthenticationFailedException"); }
};

} // namespace Tarnwick::Core
