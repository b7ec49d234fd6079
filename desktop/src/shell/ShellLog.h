#pragma once

#include <QString>
#include <exception>

namespace Tarnwick::Shell::detail {

// The diagnostics log's "Shell" area.
void logShell(const QString &text);
void logShellError(const QString &text, std::exception_ptr error);

} // namespace Tarnwick::Shell::detail
