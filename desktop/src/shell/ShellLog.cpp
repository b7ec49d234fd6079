#include "ShellLog.h"

#include "core/diagnostics/DiagnosticLog.h"

namespace Tarnwick::Shell::detail {

namespace {
const QString area = QStringLiteral("Shell");
}

void logShell(const QString &text)
{
    Core::Diagnostics::DiagnosticLog::write(area, text);
}

void logShellError(const QString &text, std::exception_ptr error)
{
    Core::Diagnostics::DiagnosticLog::error(area, text, error);
}

} // namespace Tarnwick::Shell::detail
