#pragma once

#include "core/Error.h"

namespace Tarnwick::Core {

// The credential cannot be used at all here, such as an az command that is missing or not
// signed in.
class CredentialUnavailableException : public Error {
public:
    explicit CredentialUnavailableException(QString message, std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override
    {
        return QStringLiteral("Tarnwick.Core.Identity.CredentialUnavailableException");
    }
};

} // namespace Tarnwick::Core
