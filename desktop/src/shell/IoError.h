#pragma once

#include "core/Error.h"

namespace Tarnwick::Shell {

// A failure of the operating system's input or output (a pipe, a terminal, a process).
class IoError : public Core::Error {
public:
    using Core::Error::Error;
    QString typeName() const override { return QStringLiteral("System.IO.IOException"); }
};

// Use of something that has already been closed.
class ObjectDisposedError : public Core::Error {
public:
    using Core::Error::Error;
    QString typeName() const override { return QStringLiteral("System.ObjectDisposedException"); }
};

} // namespace Tarnwick::Shell
