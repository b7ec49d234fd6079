#include "ShellLog.h"

#if __has_include("core/DiagnosticLog.h")
#include "core/DiagnosticLog.h"
#define TARNWICK_HAS_DIAGNOSTIC_LOG 1
#else
#include "core/Error.h"
#include <QDebug>
#endif

namespace Tarnwick::Shell::detail {

namespace {
const QString area = QStringLiteral("Shell");
}

void logShell(const QString &text)
{
#ifdef TARNWICK_HAS_DIAGNOSTIC_LOG
    Core::Diagnostics::DiagnosticLog::write(area, text);
#else
    qDebug().noquote() << area << text;
#endif
}

void logShellError(const QString &text, std::exception_ptr error)
{
#ifdef TARNWICK_HAS_DIAGNOSTIC_LOG
    Core::Diagnostics::DiagnosticLog::error(area, text, error);
#else
    qDebug().noquote() << area << text << Core::exceptionTypeName(error) << Core::exceptionMessage(error);
#endif
}

} // namespace Tarnwick::Shell::detail
