#pragma once

#include "core/Error.h"

namespace Tarnwick::Shell {

// A Cloud Shell failure told in a finished sentence for the user.
class CloudShellException : public Core::Error {
public:
    explicit CloudShellException(QString message, std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("Tarnwick.Shell.CloudShellException"); }
};

} // namespace Tarnwick::Shell
