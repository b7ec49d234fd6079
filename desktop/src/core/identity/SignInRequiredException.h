#pragma once

#include "core/Error.h"

namespace Tarnwick::Core {

// No remembered sign-in, and the program may not open the browser by itself.
class SignInRequiredException : public Error {
public:
    SignInRequiredException()
        : Error(QStringLiteral("Sign in to Tarnwick first."))
    {
    }
    QString typeName() const override { return QStringLiteral("Tarnwick.Core.Identity.SignInRequiredException"); }
};

} // namespace Tarnwick::Core
