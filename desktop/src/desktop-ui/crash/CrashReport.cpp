#include "desktop-ui/crash/CrashReport.h"

#include <core/config/TarnwickLinks.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <core/diagnostics/SecretScrubber.h>

namespace Tarnwick::Desktop {

using Core::Diagnostics::DiagnosticLog;

QString CrashReport::build(const QString &applicationName, std::exception_ptr failure, const QDateTime &when,
    bool survived)
{
    const QString lineEnd = QStringLiteral("\r\n");
    const QStringList lines {
        applicationName + QLatin1Char(' ') + DiagnosticLog::version(),
        QStringLiteral("When: ") + DiagnosticLog::localTime(when),
        QStringLiteral("System: ") + DiagnosticLog::systemDescription(),
        QStringLiteral("Where: ")
            + (survived ? QStringLiteral("the screen's thread; the app kept going")
                        : QStringLiteral("a background thread; the app had to close")),
        QStringLiteral("Diagnostics log: ") + DiagnosticLog::currentFile().value_or(QStringLiteral("off")),
        QStringLiteral("Support: ") + Core::TarnwickLinks::supportAddress(),
        QString(),
        DiagnosticLog::describe(failure),
    };
    return Core::SecretScrubber::scrub(lines.join(lineEnd) + lineEnd);
}

} // namespace Tarnwick::Desktop
