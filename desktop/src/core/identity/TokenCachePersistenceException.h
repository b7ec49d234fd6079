#pragma once

#include "core/Error.h"

namespace Tarnwick::Core {

// The token cache could not be kept in the system's protected storage.
class TokenCachePersistenceException : public Error {
public:
    explicit TokenCachePersistenceException(std::exception_ptr inner)
        : Error(QStringLiteral("The sign-in could not be kept in the system's secure store."), std::move(inner))
    {
    }
    QString typeName() const override
    {
        return QStringLiteral("Tarnwick.Core.Identity.TokenCachePersistenceException");
    }
};

} // namespace Tarnwick::Core
